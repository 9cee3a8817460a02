// The language handler of the x86_64 frame (contained_call_x86_64.S).
#include "platform/windows/contained_call_frame.h"

namespace {

// GCC's own C++ exceptions travel as structured exceptions with these codes ("GCC" plus a
// kind: throw, unwind, forced unwind).
constexpr DWORD kGccMagic = 0x00474343u;
constexpr DWORD kGccThrow = 0x20000000u | kGccMagic;

bool IsGccUnwinderCode(DWORD code) {
  const DWORD kind = code >> 24;
  return (code & 0x00FFFFFFu) == kGccMagic && kind >= 0x20 && kind <= 0x22;
}

}  // namespace

extern "C" EXCEPTION_DISPOSITION tarvolin_GuardHandler(EXCEPTION_RECORD* record,
                                                       void* establisherFrame, CONTEXT*,
                                                       DISPATCHER_CONTEXT* dispatch) {
  // While frames are being unwound the frame has nothing to do: its state lives on its stack.
  if (IS_UNWINDING(record->ExceptionFlags) || record->ExceptionCode == kNeverContained) {
    return ExceptionContinueSearch;
  }
  EXCEPTION_RECORD* unwinding = record;
  if (IsGccUnwinderCode(record->ExceptionCode)) {
    // GCC's unwinding and forced unwinding belong to a C++ exception being caught inside the
    // call.
    if (record->ExceptionCode != kGccThrow || record->NumberParameters < 1) {
      return ExceptionContinueSearch;
    }
    // A C++ exception that nothing inside the call catches. Its frames are abandoned as for
    // a fault: unwound under a record of no C++ kind, GCC's handlers leave them alone. Its
    // object is released once the frame has resumed.
    auto* outcome = *reinterpret_cast<TarvolinGuardedOutcome**>(
        static_cast<char*>(establisherFrame) + kGuardOutcomeSlot);
    outcome->foreignException = reinterpret_cast<void*>(record->ExceptionInformation[0]);
    unwinding = nullptr;
  }
  // Unwinds the frames inside the call (their handlers see the unwind) and resumes the frame
  // at tarvolin_GuardResume; does not return.
  RtlUnwindEx(establisherFrame, reinterpret_cast<void*>(&tarvolin_GuardResume), unwinding,
              reinterpret_cast<void*>(static_cast<ULONG_PTR>(record->ExceptionCode)),
              dispatch->ContextRecord, dispatch->HistoryTable);
  return ExceptionContinueSearch;
}
