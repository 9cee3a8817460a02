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

// Asks the component for the process's SubID. On "super" it releases the component, sets
// result to VT_I4 1 and returns true. Otherwise it returns false with the SubID answer
// still in result. A failed SubID call is thrown.
bool ApplyLogStatusOverride(const DispatchCaller& caller, OwnedDispatch& component, DWORD processId,
                            OwnedVariant& result);

}  // namespace tarvolin
