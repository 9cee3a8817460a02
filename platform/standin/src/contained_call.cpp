// Natively there are no structured exceptions. What an in-process component can throw at its
// caller here is a C++ exception, and the frame stops that instead.
#include "automation/contained_call.h"

#include "standin_control.h"

namespace {

thread_local int framesEntered = 0;

class InsideFrame {
 public:
  InsideFrame() { ++framesEntered; }
  InsideFrame(const InsideFrame&) = delete;
  InsideFrame& operator=(const InsideFrame&) = delete;
  ~InsideFrame() { --framesEntered; }
};

}  // namespace

namespace standin {

bool InsideContainedCall() { return framesEntered > 0; }

}  // namespace standin

namespace tarvolin {

HRESULT CallContained(ContainedFunction call, void* context, bool* faulted) noexcept {
  if (faulted != nullptr) {
    *faulted = false;
  }
  try {
    const InsideFrame inside;
    return call(context);
  } catch (...) {
    if (faulted != nullptr) {
      *faulted = true;
    }
    return E_UNEXPECTED;
  }
}

}  // namespace tarvolin
