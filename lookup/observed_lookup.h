// The lookup itself, shared by the module's entry (with NoObserver) and by tarvolin-query
// (with an observer that explains it), so that what the tool explains is the very code the
// module runs.
#pragma once

#include "automation/dispatch_caller.h"
#include "automation/owned_dispatch.h"
#include "automation/owned_variant.h"
#include "lookup/log_status_override.h"
#include "lookup/lookup_observer.h"
#include "lookup/share_props.h"
#include "platform_api.h"

namespace tarvolin {

inline bool IsNullInterface(const VARIANT& answer) noexcept {
  return (answer.vt == VT_DISPATCH && answer.pdispVal == nullptr) ||
         (answer.vt == VT_UNKNOWN && answer.punkVal == nullptr);
}

// Everything that may fail once the component is made, asked through caller. False when the
// lookup failed in any way: result may still hold an answer of the component's then.
template <class Observer>
[[nodiscard]] bool LookUpWith(const DispatchCaller& caller, OwnedDispatch& component,
                              DWORD processId, const char* name, const VARIANT& defaultValue,
                              OwnedVariant& result, Observer& observer) noexcept {
  if (IsLogStatus(name)) {
    switch (ApplyLogStatusOverride(caller, component, processId, result, observer)) {
      case OverrideOutcome::kDecided:
        return true;
      case OverrideOutcome::kFailed:
        return false;
      case OverrideOutcome::kNotDecided:
        break;
    }
  }
  if (AskProperty(caller, component, processId, name, result, observer) != S_OK) {
    return false;
  }
  const HRESULT released = component.Release();
  if (released != S_OK) {
    observer.Released(ReleasedObject::kComponent, released);
    return false;
  }
  if (IsNullInterface(result.Get())) {
    observer.NullInterfaceAnswer();
    return false;
  }
  if (result.Get().vt == VT_EMPTY) {
    observer.EmptyAnswer();
    result.CopyFrom(defaultValue);
  }
  return true;
}

// The lookup. False when it failed in any way: the caller then answers the default. Failures
// travel as values, never as C++ exceptions: a module that throws can take its host down (its
// unwinder may not be the one that registered its frames).
template <class Observer>
[[nodiscard]] bool LookUp(const char* name, const VARIANT& defaultValue, OwnedVariant& result,
                          Observer& observer) noexcept {
  const DispatchCaller caller;
  const DWORD processId = GetCurrentProcessId();
  CLSID clsid{};
  const HRESULT resolved = caller.ResolveProgId(OwnedBstr(kSharePropsProgId), clsid);
  observer.ProgIdResolved(kSharePropsProgId, resolved, clsid);
  if (resolved != S_OK) {
    return false;
  }
  HRESULT created;
  OwnedDispatch component = caller.CreateInstance(clsid, created);
  observer.Created(clsid, DispatchCaller::kClassContext, created, component.Code());
  if (created != S_OK) {
    return false;
  }
  if (LookUpWith(caller, component, processId, name, defaultValue, result, observer)) {
    return true;
  }
  // The component goes first, then what the failed lookup kept of its answer, each let go
  // where the component's code runs.
  static_cast<void>(component.Release());
  static_cast<void>(result.Clear(component.Code()));
  return false;
}

}  // namespace tarvolin
