// The language handler of the 64-bit frames (contained_call_x86_64.S, contained_call_aarch64.S).
//
// C++ exceptions of a component: on both, the exceptions of MSVC's runtime (code 0xE06D7363)
// and those of the Itanium C++ ABI's unwinders on Windows (GCC's, and LLVM's libunwind, which
// MinGW toolchains for ARM64 use) travel as structured exceptions, and the handler meets them
// while the dispatcher looks for a frame that takes them. MSVC's are stopped like any fault:
// the unwind with their record runs the component's cleanups through its own frame handlers,
// and their object is never freed (only its catch would). Those of the Itanium unwinders are
// unwound with the exception's own record (below) and released by the frame's caller.
// libunwind raises the same codes with the same object as GCC's unwinder, and its cleanups end
// in _Unwind_Resume as GCC's do, reading the target of the unwind from the same words of the
// object on ARM64 as GCC's on x86_64: the arm64 lane throws through this frame from code built
// with LLVM's libc++abi and libunwind (tests/winarm64_cxx/).
#include "platform/windows/contained_call_frame.h"

namespace {

// GCC's own C++ exceptions travel as structured exceptions with these codes ("GCC" plus a
// kind: throw, unwind, forced unwind).
constexpr DWORD kGccMagic = 0x00474343u;
constexpr DWORD kGccThrow = 0x20000000u | kGccMagic;

// The head of GCC's exception object on 64-bit Windows (the Itanium C++ ABI's
// _Unwind_Exception as GCC lays it out for SEH): its class and cleanup, then private words in
// which the unwinder keeps where its unwind ends: the frame (1), the address to go on at (2)
// and the value for the second return register there (3; RDX, x1). _Unwind_Resume, at the
// end of each cleanup, goes on to that frame.
struct GccException {
  unsigned long long exceptionClass;
  void* cleanup;
  ULONG_PTR unwinderWords[6];
};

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
  if (IsGccUnwinderCode(record->ExceptionCode)) {
    // GCC's unwinding and forced unwinding belong to a C++ exception being caught inside the
    // call.
    if (record->ExceptionCode != kGccThrow || record->NumberParameters < 1) {
      return ExceptionContinueSearch;
    }
    // A C++ exception that nothing inside the call catches. Its frames are unwound with the
    // exception's own record, as its own catch would unwind them, so its personality runs
    // their cleanups (a lock_guard unlocks, destructors run); each cleanup's _Unwind_Resume
    // goes on to this frame, which the record names as the end of the unwind. The object is
    // released once the frame has resumed.
    auto* exception = reinterpret_cast<GccException*>(record->ExceptionInformation[0]);
    auto* outcome = *reinterpret_cast<TarvolinGuardedOutcome**>(
        static_cast<char*>(establisherFrame) + kGuardOutcomeSlot);
    outcome->foreignException = exception;
    exception->unwinderWords[1] = reinterpret_cast<ULONG_PTR>(establisherFrame);
    exception->unwinderWords[2] = reinterpret_cast<ULONG_PTR>(&tarvolin_GuardResume);
    exception->unwinderWords[3] = 0;
    record->NumberParameters = 4;
    for (int word = 1; word <= 3; ++word) {
      record->ExceptionInformation[word] = exception->unwinderWords[word];
    }
  }
  // Unwinds the frames inside the call (their handlers see the unwind) and resumes the frame
  // at tarvolin_GuardResume; does not return.
  RtlUnwindEx(establisherFrame, reinterpret_cast<void*>(&tarvolin_GuardResume), record,
              reinterpret_cast<void*>(static_cast<ULONG_PTR>(record->ExceptionCode)),
              dispatch->ContextRecord, dispatch->HistoryTable);
  return ExceptionContinueSearch;
}
