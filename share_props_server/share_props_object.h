// SharePropsObject: the automation object clients get, an IDispatch without type
// information. Every object the server hands out reads and writes the one PropertyStore
// of the server process, and keeps the process alive while it exists.
//
// Members (DISPIDs in share_props_identity.h):
//   GetProperty(processId, name)        -> a copy of the value, VT_EMPTY when there is none
//   SetProperty(processId, name, value) -> stores a copy; VT_EMPTY removes the property
//   ClearProperties(processId)          -> removes every property of the process
#pragma once

#include "property_store.h"
#include "server_lifetime.h"

namespace share_props {

class SharePropsObject final : public IDispatch {
 public:
  // Starts with one reference, the caller's.
  SharePropsObject(PropertyStore& store, ServerLifetime& lifetime) noexcept;
  SharePropsObject(const SharePropsObject&) = delete;
  SharePropsObject& operator=(const SharePropsObject&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** typeInfo) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT nameCount, LCID locale,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID iid, LCID locale, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                   UINT* argumentError) override;

 private:
  ~SharePropsObject();

  volatile LONG references_ = 1;
  PropertyStore& store_;
  ServerLifetime& lifetime_;
};

}  // namespace share_props
