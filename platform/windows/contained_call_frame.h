// The assembly frame behind CallContained (contained_call_i686.S, contained_call_x86_64.S,
// contained_call_aarch64.S).
// The frame only runs the call and reports how it ended; what a fault means is decided in
// contained_call.cpp.
#pragma once

#include <cstddef>

#include "platform_api.h"

extern "C" {

// Filled in by the frame: `result` when the call returned, `exceptionCode` when a structured
// exception left it, and `foreignException` when that exception was a C++ exception of
// the Itanium C++ ABI's unwinders (64-bit only): its object, which the frame's caller must
// release.
struct TarvolinGuardedOutcome {
  HRESULT result;
  DWORD exceptionCode;
  void* foreignException;
};

// Runs call(context) with the frame's handler in place. Returns 0 when the call returned and
// 1 when an exception was stopped.
int tarvolin_RunGuarded(HRESULT (*call)(void* context), void* context,
                        TarvolinGuardedOutcome* outcome);

#if defined(_WIN64)
// Where an unwind to the frame goes on; the exception code arrives in RAX (x0 on ARM64).
void tarvolin_GuardResume();

// The frame's language handler, named in its unwind data.
EXCEPTION_DISPOSITION tarvolin_GuardHandler(EXCEPTION_RECORD* record, void* establisherFrame,
                                            CONTEXT* context, DISPATCHER_CONTEXT* dispatch);

// Where the frame keeps the outcome pointer, from its establisher frame: on x86_64 RSP after
// the prologue, so above it; on ARM64 SP at the function's entry, so below it.
#if defined(__aarch64__)
constexpr std::ptrdiff_t kGuardOutcomeSlot = -16;
#else
constexpr std::ptrdiff_t kGuardOutcomeSlot = 32;
#endif
#endif

// A stack overflow is never stopped: the thread has lost its guard page, and going on as if
// nothing happened would turn the next overflow into a silent end of the process. It stays
// the host's to handle, as it would be without the library.
constexpr DWORD kNeverContained = STATUS_STACK_OVERFLOW;

}  // extern "C"

static_assert(offsetof(TarvolinGuardedOutcome, result) == 0 &&
                  offsetof(TarvolinGuardedOutcome, exceptionCode) == 4,
              "contained_call_*.S writes these offsets");
