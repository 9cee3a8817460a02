/*
 * Implements the COM side of the automation object and leaves the members to FindMemberId and
 * InvokeMember. A client asks GetIDsOfNames for a DISPID and passes it to Invoke, which hands the
 * call on with the shared store. The object's own count decides when it is deleted, while its
 * constructor and destructor take and give back one reference on the server's lifetime.
 */
#include "share_props_object.h"

#include "share_props_members.h"

namespace share_props {

SharePropsObject::SharePropsObject(PropertyStore& store, ServerLifetime& lifetime) noexcept
    : store_(store), lifetime_(lifetime) {
  lifetime_.AddReference();
}

SharePropsObject::~SharePropsObject() { lifetime_.ReleaseReference(); }

HRESULT SharePropsObject::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) {
    return E_POINTER;
  }
  if (iid == IID_IUnknown || iid == IID_IDispatch) {
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG SharePropsObject::AddRef() { return InterlockedIncrement(&references_); }

ULONG SharePropsObject::Release() {
  // The count is kept in a local because the object's fields can't be read after the delete.
  const ULONG left = InterlockedDecrement(&references_);
  if (left == 0) {
    delete this;
  }
  return left;
}

HRESULT SharePropsObject::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) {
    return E_POINTER;
  }
  *count = 0;
  return S_OK;
}

HRESULT SharePropsObject::GetTypeInfo(UINT, LCID, ITypeInfo** typeInfo) {
  if (typeInfo != nullptr) {
    *typeInfo = nullptr;
  }
  return DISP_E_BADINDEX;
}

HRESULT SharePropsObject::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT nameCount, LCID,
                                        DISPID* ids) {
  if (iid != IID_NULL) {
    return DISP_E_UNKNOWNINTERFACE;
  }
  if (names == nullptr || ids == nullptr || nameCount == 0) {
    return E_INVALIDARG;
  }
  // names[0] is the member; any further names are parameter names, and no parameter
  // can be named.
  ids[0] = names[0] != nullptr ? FindMemberId(names[0]) : DISPID_UNKNOWN;
  for (UINT i = 1; i < nameCount; ++i) {
    ids[i] = DISPID_UNKNOWN;
  }
  // With more than one name the call fails even if the member is known, though ids[0] still holds
  // its DISPID.
  return ids[0] != DISPID_UNKNOWN && nameCount == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT SharePropsObject::Invoke(DISPID member, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                                 VARIANT* result, EXCEPINFO*, UINT* argumentError) {
  if (iid != IID_NULL) {
    return DISP_E_UNKNOWNINTERFACE;
  }
  // A call without DISPPARAMS is a call without arguments.
  const DISPPARAMS noArguments = {nullptr, nullptr, 0, 0};
  // Without DISPPARAMS a known member called with an accepted flag ends in DISP_E_BADPARAMCOUNT,
  // as each one needs an argument.
  return InvokeMember(store_, member, flags, params != nullptr ? *params : noArguments, result,
                      argumentError);
}

}  // namespace share_props
