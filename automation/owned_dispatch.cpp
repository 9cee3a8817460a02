#include "automation/owned_dispatch.h"

#include <utility>

#include "automation/contained_call.h"

namespace tarvolin {

void OwnedDispatch::Release() {
  const HRESULT released = ReleaseContained();
  if (FAILED(released)) {
    throw released;
  }
}

HRESULT OwnedDispatch::ReleaseContained() noexcept {
  IDispatch* object = std::exchange(object_, nullptr);
  if (object == nullptr) {
    return S_OK;
  }
  auto release = [object] {
    object->Release();
    return S_OK;
  };
  return CallContained(release);
}

}  // namespace tarvolin
