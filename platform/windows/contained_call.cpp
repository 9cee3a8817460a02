// Placeholder until the structured-exception frame lands: calls straight through.
#include "automation/contained_call.h"

namespace tarvolin {

HRESULT CallContained(ContainedFunction call, void* context) noexcept { return call(context); }

}  // namespace tarvolin
