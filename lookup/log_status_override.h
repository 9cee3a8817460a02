// "LogStatus" has a rule of its own: in a process whose "SubID" is the string "super" it is
// answered with the integer 1, and the component is never asked for it.
#pragma once

#include "automation/dispatch_caller.h"
#include "automation/owned_dispatch.h"
#include "automation/owned_variant.h"
#include "platform_api.h"

namespace tarvolin {

// True when name is the one that has the rule ("LogStatus", by the platform's comparison).
bool IsLogStatus(const char* name) noexcept;

// How the rule ended.
enum class OverrideOutcome {
  kDecided,     // the component is released and result holds VT_I4 1
  kNotDecided,  // result holds the SubID answer; the lookup goes on as for any name
  kFailed,      // the SubID call, or the component's release, failed
};

// Asks the component for the process's SubID and applies the rule.
[[nodiscard]] OverrideOutcome ApplyLogStatusOverride(const DispatchCaller& caller,
                                                     OwnedDispatch& component, DWORD processId,
                                                     OwnedVariant& result) noexcept;

}  // namespace tarvolin
