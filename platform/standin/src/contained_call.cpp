// Natively there are no structured exceptions. What an in-process component can throw at its
// caller here is a C++ exception, and the frame stops that instead.
#include "automation/contained_call.h"

namespace tarvolin {

HRESULT CallContained(ContainedFunction call, void* context) noexcept {
  try {
    return call(context);
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace tarvolin
