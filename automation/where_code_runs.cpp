#include "automation/contained_call.h"
#include "platform/com_runtime_code.h"

namespace tarvolin {
namespace {

// Only a pointer that came with S_OK is a reference to let go; anything else a careless
// object wrote is not.
IUnknown* QueryFor(IUnknown* object, REFIID riid) noexcept {
  void* answered = nullptr;
  if (object->QueryInterface(riid, &answered) != S_OK) {
    return nullptr;
  }
  return static_cast<IUnknown*>(answered);
}

// The code of an object's QueryInterface: the first entry of its interface table.
const void* QueryInterfaceCode(IUnknown* object) noexcept {
  return (*reinterpret_cast<void* const* const*>(object))[0];
}

// Whether object is an interface of a standard proxy whose calls all go through COM's own code.
// Whatever answers the object itself gives are its own code speaking, so only one is taken
// from it: its identity. The rest is asked of that identity once it is known to be COM's own
// proxy manager, which no object of this apartment is: neither one that implements
// IClientSecurity itself, nor a handler or wrapper that passes interfaces it doesn't know on to
// an inner proxy (its identity is its own), nor one that hands out an inner proxy's identity
// as its own (that identity's IDispatch is not the object the library calls).
bool IsStandardProxy(IUnknown* object) noexcept {
  IUnknown* identity = QueryFor(object, IID_IUnknown);
  if (identity == nullptr) {
    return false;
  }
  bool proxy = false;
  if (IsComRuntimeCode(QueryInterfaceCode(identity))) {
    IUnknown* dispatch = QueryFor(identity, IID_IDispatch);
    IUnknown* security = QueryFor(identity, IID_IClientSecurity);
    proxy = dispatch == object && security != nullptr;
    if (security != nullptr) {
      security->Release();
    }
    if (dispatch != nullptr) {
      dispatch->Release();
    }
  }
  identity->Release();
  return proxy;
}

}  // namespace

HRESULT FindWhereCodeRuns(IUnknown* object, ComponentCode& where) noexcept {
  where = ComponentCode::kInThisProcess;
  bool proxy = false;
  auto ask = [&] {
    proxy = IsStandardProxy(object);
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
