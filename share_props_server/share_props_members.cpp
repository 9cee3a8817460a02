/*
 * Turns a dispatch call into a call on the PropertyStore, driven by the table kMembers.
 * FindMemberId looks a name up in the table to give the DISPID, and InvokeMember later finds the
 * same row by that DISPID. InvokeMember checks the call against the row before it runs the row's
 * function, which reads its arguments through ArgumentReader and touches the store only once they
 * have all been read.
 */
#include "share_props_members.h"

#include <new>
#include <string>

#include "dispatch_arguments.h"
#include "share_props_identity.h"

namespace share_props {
namespace {

using MemberCall = HRESULT (*)(PropertyStore& store, const ArgumentReader& arguments,
                               VARIANT* result);

struct Member {
  const wchar_t* name;
  DISPID id;
  UINT parameterCount;
  // The dispatch flags the member answers to; any one of them is enough.
  WORD acceptedFlags;
  MemberCall call;
};

// With no place for the answer the arguments are still checked, but the store isn't read: a good
// call then simply succeeds.
HRESULT CallGetProperty(PropertyStore& store, const ArgumentReader& arguments, VARIANT* result) {
  DWORD processId = 0;
  std::wstring name;
  HRESULT read = arguments.ReadProcessId(0, &processId);
  if (SUCCEEDED(read)) {
    read = arguments.ReadName(1, &name);
  }
  if (FAILED(read) || result == nullptr) {
    return read;
  }
  return store.Get(processId, name, result);
}

HRESULT CallSetProperty(PropertyStore& store, const ArgumentReader& arguments, VARIANT* result) {
  DWORD processId = 0;
  std::wstring name;
  ScopedVariant value;
  HRESULT read = arguments.ReadProcessId(0, &processId);
  if (SUCCEEDED(read)) {
    read = arguments.ReadName(1, &name);
  }
  if (SUCCEEDED(read)) {
    read = arguments.ReadStorableValue(2, &value);
  }
  if (FAILED(read)) {
    return read;
  }
  // Both are moved, so the store takes over the name and value read above without another copy.
  store.Set(processId, std::move(name), std::move(value));
  if (result != nullptr) {
    VariantInit(result);
  }
  return S_OK;
}

HRESULT CallClearProperties(PropertyStore& store, const ArgumentReader& arguments,
                            VARIANT* result) {
  DWORD processId = 0;
  const HRESULT read = arguments.ReadProcessId(0, &processId);
  if (FAILED(read)) {
    return read;
  }
  store.Clear(processId);
  if (result != nullptr) {
    VariantInit(result);
  }
  return S_OK;
}

// GetProperty also answers a property get, so that clients which read it like a
// parameterised property (x = obj.GetProperty(...) in some script hosts) reach it.
constexpr Member kMembers[] = {
    {L"GetProperty", kGetPropertyId, 2, DISPATCH_METHOD | DISPATCH_PROPERTYGET, CallGetProperty},
    {L"SetProperty", kSetPropertyId, 3, DISPATCH_METHOD, CallSetProperty},
    {L"ClearProperties", kClearPropertiesId, 1, DISPATCH_METHOD, CallClearProperties},
};

const Member* FindMember(DISPID id) noexcept {
  for (const Member& member : kMembers) {
    if (member.id == id) {
      return &member;
    }
  }
  return nullptr;
}

}  // namespace

DISPID FindMemberId(const wchar_t* name) {
  for (const Member& member : kMembers) {
    // The lengths of -1 mean null-terminated text and TRUE ignores case, so "getproperty" gives 1
    // as "GetProperty" does.
    if (CompareStringOrdinal(name, -1, member.name, -1, TRUE) == CSTR_EQUAL) {
      return member.id;
    }
  }
  return DISPID_UNKNOWN;
}

HRESULT InvokeMember(PropertyStore& store, DISPID id, WORD flags, const DISPPARAMS& params,
                     VARIANT* result, UINT* argumentError) {
  const Member* member = FindMember(id);
  constexpr WORD kPropertyWrites = DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF;
  // A property write is refused even when combined with a flag the member accepts. Otherwise one
  // match is enough: a method call that also carries the property-get flag reaches SetProperty,
  // while a property get alone doesn't.
  if (member == nullptr || (flags & kPropertyWrites) != 0 || (flags & member->acceptedFlags) == 0) {
    return DISP_E_MEMBERNOTFOUND;
  }
  if (params.cNamedArgs != 0) {
    return DISP_E_NONAMEDARGS;
  }
  // The count must match exactly, as no parameter is optional: SetProperty with two arguments is
  // refused here.
  if (params.cArgs != member->parameterCount) {
    return DISP_E_BADPARAMCOUNT;
  }
  // Every member takes at least one argument, so a matching count without an argument array is
  // malformed.
  if (params.rgvarg == nullptr) {
    return E_INVALIDARG;
  }
  try {
    return member->call(store, ArgumentReader(params, argumentError), result);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    // No exception may cross a COM boundary.
    return E_UNEXPECTED;
  }
}

}  // namespace share_props
