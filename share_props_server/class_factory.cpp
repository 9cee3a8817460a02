/*
 * Makes SharePropsObject instances for COM, each over the same store and lifetime the factory was
 * given. The factory counts its own references and deletes itself when the last one goes, while
 * server locks are counted in the shared lifetime instead.
 */
#include "class_factory.h"

#include <new>

#include "share_props_object.h"

namespace share_props {

HRESULT ClassFactory::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) {
    return E_POINTER;
  }
  if (iid == IID_IUnknown || iid == IID_IClassFactory) {
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG ClassFactory::AddRef() { return InterlockedIncrement(&references_); }

ULONG ClassFactory::Release() {
  // The count is kept in a local because the member no longer exists once delete has run.
  const ULONG left = InterlockedDecrement(&references_);
  if (left == 0) {
    delete this;
  }
  return left;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (object == nullptr) {
    return E_POINTER;
  }
  *object = nullptr;
  if (outer != nullptr) {
    return CLASS_E_NOAGGREGATION;
  }
  // The nothrow form turns a failed allocation into an HRESULT, so no exception leaves through the
  // COM interface.
  SharePropsObject* created = new (std::nothrow) SharePropsObject(store_, lifetime_);
  if (created == nullptr) {
    return E_OUTOFMEMORY;
  }
  // The new object's own reference goes away here; an interface it doesn't have thereby
  // destroys it again.
  const HRESULT found = created->QueryInterface(iid, object);
  created->Release();
  return found;
}

HRESULT ClassFactory::LockServer(BOOL lock) {
  if (lock) {
    lifetime_.AddReference();
  } else {
    lifetime_.ReleaseReference();
  }
  return S_OK;
}

}  // namespace share_props
