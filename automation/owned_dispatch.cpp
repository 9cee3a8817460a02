/*
 * Runs the component's Release through CallComponent and discards the reference count it returns,
 * so only a contained fault yields a failure.
 */
#include "automation/owned_dispatch.h"

#include "automation/contained_call.h"

namespace tarvolin {

HRESULT OwnedDispatch::Release() noexcept {
  IDispatch* object = std::exchange(object_, nullptr);
  if (object == nullptr) {
    return S_OK;
  }
  auto release = [object] {
    object->Release();
    return S_OK;
  };
  return CallComponent(code_, release);
}

}  // namespace tarvolin
