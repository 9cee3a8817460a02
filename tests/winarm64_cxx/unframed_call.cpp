// The control of the C++ exception tests: CallContained as a plain call, with no frame. A
// component's exception then leaves the call, nothing catches it and the runtime ends the
// program, so winarm64.cxx_exception_unframed must fail.
#include "automation/contained_call.h"

namespace tarvolin {

// noexcept, as the real one: the exception ends in std::terminate here.
HRESULT CallContained(ContainedFunction call, void* context, bool* faulted) noexcept {
  if (faulted != nullptr) {
    *faulted = false;
  }
  return call(context);
}

}  // namespace tarvolin
