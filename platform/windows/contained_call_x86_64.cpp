// The language handler of the x86_64 frame (contained_call_x86_64.S).
#include "platform/windows/contained_call_frame.h"

namespace {

// GCC's own C++ exceptions travel as structured exceptions with these codes ("GCC" plus a
// kind: throw, unwind, forced unwind). They belong to the C++ handlers around the frame.
bool IsGccUnwinderCode(DWORD code) {
  const DWORD kind = code >> 24;
  return (code & 0x00FFFFFFu) == 0x00474343u && kind >= 0x20 && kind <= 0x22;
}

}  // namespace

extern "C" EXCEPTION_DISPOSITION tarvolin_GuardHandler(EXCEPTION_RECORD* record,
                                                       void* establisherFrame, CONTEXT*,
                                                       DISPATCHER_CONTEXT* dispatch) {
  // While frames are being unwound (for this exception or for a C++ throw passing through),
  // the frame has nothing to do: its own state lives on its stack.
  if (IS_UNWINDING(record->ExceptionFlags) || IsGccUnwinderCode(record->ExceptionCode)) {
    return ExceptionContinueSearch;
  }
  // Unwinds the frames inside the call (their handlers see the unwind) and resumes the frame
  // at tarvolin_GuardResume; does not return.
  RtlUnwindEx(establisherFrame, reinterpret_cast<void*>(&tarvolin_GuardResume), record,
              reinterpret_cast<void*>(static_cast<ULONG_PTR>(record->ExceptionCode)),
              dispatch->ContextRecord, dispatch->HistoryTable);
  return ExceptionContinueSearch;
}
