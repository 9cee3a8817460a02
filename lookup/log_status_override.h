// "LogStatus" has a rule of its own: in a process whose "SubID" is the string kPrivilegedSubId
// (lookup/share_props_names.h) it is answered with the integer 1, and the component is never
// asked for it.
#pragma once

#include "automation/dispatch_caller.h"
#include "automation/owned_dispatch.h"
#include "automation/owned_variant.h"
#include "lookup/lookup_observer.h"
#include "lookup/share_props.h"
#include "platform_api.h"

namespace tarvolin {

// True when name is the one that has the rule ("LogStatus", by the platform's comparison).
bool IsLogStatus(const char* name) noexcept;

// True for a string with exactly the characters of kPrivilegedSubId.
bool IsPrivilegedSubId(const VARIANT& subId) noexcept;

// How the rule ended.
enum class OverrideOutcome {
  kDecided,     // the component is released and result holds VT_I4 1
  kNotDecided,  // result holds the SubID answer; the lookup goes on as for any name
  kFailed,      // the SubID call, or the component's release, failed
};

// Asks the component for the process's SubID and applies the rule, reporting each step to
// observer.
template <class Observer>
[[nodiscard]] OverrideOutcome ApplyLogStatusOverride(const DispatchCaller& caller,
                                                     OwnedDispatch& component, DWORD processId,
                                                     OwnedVariant& result,
                                                     Observer& observer) noexcept {
  if (AskProperty(caller, component, processId, "SubID", result, observer) != S_OK) {
    return OverrideOutcome::kFailed;
  }
  const bool decided = IsPrivilegedSubId(result.Get());
  observer.LogStatusRule(result.Get(), decided);
  if (!decided) {
    return OverrideOutcome::kNotDecided;
  }
  const HRESULT released = component.Release();
  if (released != S_OK) {
    observer.Released(ReleasedObject::kComponent, released);
    return OverrideOutcome::kFailed;
  }
  result.SetInteger(1);
  return OverrideOutcome::kDecided;
}

}  // namespace tarvolin
