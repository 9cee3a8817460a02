// Natively there are no structured exceptions. What an in-process component can throw at its
// caller here is a C++ exception, and the frame stops that instead.
#include "automation/contained_call.h"

namespace tarvolin {

HRESULT CallContained(ContainedFunction call, void* context, bool* faulted) noexcept {
  if (faulted != nullptr) {
    *faulted = false;
  }
  try {
    return call(context);
  } catch (...) {
    if (faulted != nullptr) {
      *faulted = true;
    }
    return E_UNEXPECTED;
  }
}

}  // namespace tarvolin
