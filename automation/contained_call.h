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
// faulted, when given, says which of the two it was: after a fault, whatever the call was
// writing (an answer, an object pointer) is half made, and the caller must forget it rather
// than release it.
HRESULT CallContained(ContainedFunction call, void* context, bool* faulted = nullptr) noexcept;

// The exception code as a failure HRESULT: codes without the error severity become
// E_UNEXPECTED, so that no fault ever reads as success.
inline HRESULT FaultToHresult(DWORD exceptionCode) noexcept {
  const HRESULT asHresult = static_cast<HRESULT>(exceptionCode);
  return FAILED(asHresult) ? asHresult : E_UNEXPECTED;
}

template <class Function>
HRESULT CallContained(Function& function, bool* faulted = nullptr) noexcept {
  return CallContained(
      [](void* context) -> HRESULT { return (*static_cast<Function*>(context))(); }, &function,
      faulted);
}

}  // namespace tarvolin
