// How the library speaks to the ShareProps component: which object, which member, and the
// order of its parameters.
#pragma once

#include "automation/dispatch_caller.h"
#include "automation/owned_variant.h"
#include "platform_api.h"

namespace tarvolin {

inline constexpr const OLECHAR* kSharePropsProgId = WIDE("Vornalix.ShareProps");
inline constexpr const OLECHAR* kGetPropertyMember = WIDE("GetProperty");

// Asks GetProperty(processId, name) and leaves the component's answer in answer, after
// releasing what answer held. S_OK, or the failure of that release or of the call.
[[nodiscard]] HRESULT AskProperty(const DispatchCaller& caller, IDispatch* component,
                                  DWORD processId, const char* name, OwnedVariant& answer) noexcept;

}  // namespace tarvolin
