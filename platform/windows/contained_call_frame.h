// The assembly frame behind CallContained (contained_call_i686.S, contained_call_x86_64.S).
// The frame only runs the call and reports how it ended; what a fault means is decided in
// contained_call.cpp.
#pragma once

#include <cstddef>

#include "platform_api.h"

extern "C" {

// Filled in by the frame: `result` when the call returned, `exceptionCode` when a structured
// exception left it. The assembly relies on this layout.
struct TarvolinGuardedOutcome {
  HRESULT result;
  DWORD exceptionCode;
};

// Runs call(context) with the frame's handler in place. Returns 0 when the call returned and
// 1 when a structured exception was stopped; C++ exceptions pass through the frame.
int tarvolin_RunGuarded(HRESULT (*call)(void* context), void* context,
                        TarvolinGuardedOutcome* outcome);

#if defined(_WIN64)
// Where an unwind to the frame goes on; the exception code arrives in RAX.
void tarvolin_GuardResume();

// The frame's language handler, named in its unwind data.
EXCEPTION_DISPOSITION tarvolin_GuardHandler(EXCEPTION_RECORD* record, void* establisherFrame,
                                            CONTEXT* context, DISPATCHER_CONTEXT* dispatch);
#endif

}  // extern "C"

static_assert(sizeof(TarvolinGuardedOutcome) == 8 &&
                  offsetof(TarvolinGuardedOutcome, result) == 0 &&
                  offsetof(TarvolinGuardedOutcome, exceptionCode) == 4,
              "contained_call_*.S writes these offsets");
