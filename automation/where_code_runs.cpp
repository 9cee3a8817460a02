#include "automation/contained_call.h"

namespace tarvolin {

HRESULT FindWhereCodeRuns(IUnknown* object, ComponentCode& where) noexcept {
  where = ComponentCode::kInThisProcess;
  void* security = nullptr;
  bool proxy = false;
  auto ask = [&] {
    // Only a pointer that came with S_OK is a reference to let go; anything else a careless
    // object wrote is not.
    if (object->QueryInterface(IID_IClientSecurity, &security) == S_OK && security != nullptr) {
      static_cast<IUnknown*>(security)->Release();
      proxy = true;
    }
    return S_OK;
  };
  bool faulted = false;
  const HRESULT asked = CallContained(ask, &faulted);
  if (!faulted && proxy) {
    where = ComponentCode::kInAnotherProcess;
  }
  return asked;
}

}  // namespace tarvolin
