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

// Where a component's code runs. An object that COM made in this apartment (an in-process
// server's, a handler's, a custom-marshalled one's) runs its code on the caller's thread: calls
// into it run inside the frame. A standard proxy stands for an object in another process or
// apartment: COM carries each call there, and what runs on this thread meanwhile is COM's own
// and the host's (its message filter, its window procedures, calls into its objects, while a
// single-threaded apartment waits). A fault there is the host's own, so those calls get no
// frame, and it reaches the host as it would without the library.
enum class ComponentCode { kInThisProcess, kInAnotherProcess };

// Asks a newly made object, inside the frame, which of the two it is. Any object may answer
// IClientSecurity as a standard proxy's manager does, so no answer of the object's own is taken
// as proof: it is a proxy only when its identity is code of the COM runtime's own module, and
// that identity, a proxy manager answering IClientSecurity, hands out the very IDispatch that
// the library calls. In doubt, kInThisProcess: a frame too many costs only the host's own
// faults while a proxy waits, a frame too few costs the host. S_OK with where set, or the
// failure a fault in the object's QueryInterface or Release became; where is then
// kInThisProcess, for the object's code is what faulted.
[[nodiscard]] HRESULT FindWhereCodeRuns(IUnknown* object, ComponentCode& where) noexcept;

// Runs function as a call into a component whose code runs where says: inside the frame, or,
// for a component in another process, as a plain call (faulted then stays false).
template <class Function>
HRESULT CallComponent(ComponentCode where, Function& function, bool* faulted = nullptr) noexcept {
  if (where == ComponentCode::kInThisProcess) {
    return CallContained(function, faulted);
  }
  if (faulted != nullptr) {
    *faulted = false;
  }
  return function();
}

}  // namespace tarvolin
