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
// with LLVM's libc++abi and libunwind (wine.contained_call in the winarm64 build).
//
// The record is the component's to make: any code can raise the unwinders' code with any
// parameters. Only a record that can be an unwinder's exception gets the treatment; any other
// is a fault like the rest, and nothing here reads or writes what the record points to before
// it has been found committed, readable and writable.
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
// end of each cleanup, goes on to that frame. libunwind's object is the same 64 bytes.
struct GccException {
  unsigned long long exceptionClass;
  void* cleanup;
  ULONG_PTR unwinderWords[6];
};

bool IsGccUnwinderCode(DWORD code) {
  const DWORD kind = code >> 24;
  return (code & 0x00FFFFFFu) == kGccMagic && kind >= 0x20 && kind <= 0x22;
}

// Whether [object, object + size) lies in committed memory that this thread may read and
// write. VirtualQuery reads the process's memory map, never the memory itself, so it cannot
// fault; a guard page is refused too, for touching it would take its guard away.
bool IsWritableMemory(const void* object, SIZE_T size) {
  MEMORY_BASIC_INFORMATION region;
  if (VirtualQuery(object, &region, sizeof region) != sizeof region || region.State != MEM_COMMIT ||
      (region.Protect & (PAGE_GUARD | PAGE_NOACCESS)) != 0) {
    return false;
  }
  constexpr DWORD kWritable =
      PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  const ULONG_PTR start = reinterpret_cast<ULONG_PTR>(object);
  const ULONG_PTR regionEnd = reinterpret_cast<ULONG_PTR>(region.BaseAddress) + region.RegionSize;
  return (region.Protect & kWritable) != 0 && regionEnd - start >= size;
}

// The exception object of a record with the throw code, or null when the record can't be an
// unwinder's. GCC's and libunwind's _Unwind_RaiseException raise the code with one parameter,
// the object: a C++ runtime's, aligned for its words, with a class naming its language (GCC's
// "GNUCC++", libc++abi's "CLNGC++"; never zero) and room for the words the handler writes.
GccException* UnwinderException(const EXCEPTION_RECORD* record) {
  if (record->NumberParameters < 1) {
    return nullptr;
  }
  auto* exception = reinterpret_cast<GccException*>(record->ExceptionInformation[0]);
  if (exception == nullptr || reinterpret_cast<ULONG_PTR>(exception) % alignof(GccException) != 0 ||
      !IsWritableMemory(exception, sizeof(GccException)) || exception->exceptionClass == 0) {
    return nullptr;
  }
  return exception;
}

// Unwinds the frames inside the call, their handlers seeing unwindRecord (a default one when
// null), and resumes the frame at tarvolin_GuardResume with code; RtlUnwindEx does not return
// when it succeeds.
EXCEPTION_DISPOSITION Unwind(DWORD code, void* establisherFrame, EXCEPTION_RECORD* unwindRecord,
                             DISPATCHER_CONTEXT* dispatch) {
  RtlUnwindEx(establisherFrame, reinterpret_cast<void*>(&tarvolin_GuardResume), unwindRecord,
              reinterpret_cast<void*>(static_cast<ULONG_PTR>(code)), dispatch->ContextRecord,
              dispatch->HistoryTable);
  return ExceptionContinueSearch;
}

}  // namespace

extern "C" EXCEPTION_DISPOSITION tarvolin_GuardHandler(EXCEPTION_RECORD* record,
                                                       void* establisherFrame, CONTEXT*,
                                                       DISPATCHER_CONTEXT* dispatch) {
  // While frames are being unwound the frame has nothing to do: its state lives on its stack.
  if (IS_UNWINDING(record->ExceptionFlags) || record->ExceptionCode == kNeverContained) {
    return ExceptionContinueSearch;
  }
  if (IsGccUnwinderCode(record->ExceptionCode) && record->ExceptionCode != kGccThrow) {
    // GCC's unwinding and forced unwinding belong to a C++ exception being caught inside the
    // call.
    return ExceptionContinueSearch;
  }
  if (record->ExceptionCode == kGccThrow) {
    GccException* exception = UnwinderException(record);
    if (exception == nullptr) {
      // The throw code without an unwinder's object: a fault like any other, whose code (no
      // error severity) reads as E_UNEXPECTED. The frames inside the call are unwound without
      // the record: the handlers of GCC- or LLVM-built frames would take it for their
      // runtime's exception and read its object.
      return Unwind(record->ExceptionCode, establisherFrame, nullptr, dispatch);
    }
    // A C++ exception that nothing inside the call catches. Its frames are unwound with the
    // exception's own record, as its own catch would unwind them, so its personality runs
    // their cleanups (a lock_guard unlocks, destructors run); each cleanup's _Unwind_Resume
    // goes on to this frame, which the record names as the end of the unwind. The object is
    // released once the frame has resumed.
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
  // Unwound with its own record: the component's handlers see what unwinds them.
  return Unwind(record->ExceptionCode, establisherFrame, record, dispatch);
}
