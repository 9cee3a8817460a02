// Calls into foreign code (a component's factory, GetIDsOfNames, Invoke, Release) run through
// here. On Windows an in-process component runs on the caller's thread, and a structured
// exception it raises (an access violation, RaiseException) is no C++ exception: nothing
// else would stop it before it reaches the host. This frame stops it and turns it into a
// failure HRESULT that the caller raises like any other.
#pragma once

#include "platform_api.h"

namespace tarvolin {

using ContainedFunction = HRESULT (*)(void* context);

// Runs call(context) and returns its result, or, when a structured exception left it, a
// failure HRESULT made from the exception code. Only the frames inside call are abandoned.
HRESULT CallContained(ContainedFunction call, void* context) noexcept;

// The exception code as a failure HRESULT: codes without the error severity become
// E_UNEXPECTED, so that no fault ever reads as success.
inline HRESULT FaultToHresult(DWORD exceptionCode) noexcept {
  const HRESULT asHresult = static_cast<HRESULT>(exceptionCode);
  return FAILED(asHresult) ? asHresult : E_UNEXPECTED;
}

template <class Function>
HRESULT CallContained(Function& function) noexcept {
  return CallContained(
      [](void* context) -> HRESULT { return (*static_cast<Function*>(context))(); }, &function);
}

}  // namespace tarvolin
