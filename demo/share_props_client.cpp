/*
 * Works an automation object through IDispatch alone. Connect turns the ProgID into a class and
 * creates the object; the property methods pack their parameters into VARIANTs and hand them to
 * Call, which looks up the member by name, invokes it and frees the arguments. They share the one
 * reference in store_, so a property call before Connect or after Disconnect gets E_POINTER.
 */
#include "demo/share_props_client.h"

#include <algorithm>

namespace tarvolin::demo {
namespace {

// CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER, as the library asks.
constexpr DWORD kClassContext = 7;

VARIANT IntegerValue(LONG value) {
  VARIANT variant;
  VariantInit(&variant);
  variant.vt = VT_I4;
  variant.lVal = value;
  return variant;
}

// The BSTR is the caller's to free (VariantClear).
VARIANT TextValue(const std::wstring& text) {
  VARIANT variant;
  VariantInit(&variant);
  variant.vt = VT_BSTR;
  // The length is passed, so a zero character inside the text does not cut it short.
  variant.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return variant;
}

}  // namespace

ProvidedProperty ProvidedProperty::Text(std::wstring name, std::wstring text) {
  ProvidedProperty property;
  property.name = std::move(name);
  property.text = std::move(text);
  return property;
}

ProvidedProperty ProvidedProperty::Integer(std::wstring name, LONG integer) {
  ProvidedProperty property;
  property.name = std::move(name);
  property.isInteger = true;
  property.integer = integer;
  return property;
}

std::string ProvidedProperty::Describe() const {
  return Narrow(name) + "=" + (isInteger ? std::to_string(integer) : "\"" + Narrow(text) + "\"");
}

SharePropsClient::~SharePropsClient() { Disconnect(); }

void SharePropsClient::Disconnect() {
  if (store_ != nullptr) {
    store_->Release();
    store_ = nullptr;
  }
}

HRESULT SharePropsClient::Connect() {
  // Letting go first keeps a second Connect from leaking the earlier object, and leaves store_
  // null if a step below fails.
  Disconnect();
  CLSID classId;
  const HRESULT found = CLSIDFromProgID(kSharePropsProgId, &classId);
  if (found != S_OK) {
    return found;
  }
  IDispatch* store = nullptr;
  const HRESULT created = CoCreateInstance(classId, nullptr, kClassContext, IID_IDispatch,
                                           reinterpret_cast<void**>(&store));
  if (created != S_OK) {
    return created;
  }
  store_ = store;
  return S_OK;
}

HRESULT SharePropsClient::Call(const wchar_t* member, std::vector<VARIANT> arguments,
                               VARIANT* answer) {
  HRESULT result = E_POINTER;
  if (store_ != nullptr) {
    LPOLESTR name = const_cast<LPOLESTR>(member);
    DISPID id = DISPID_UNKNOWN;
    result = store_->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    if (result == S_OK) {
      // SetProperty's ID, name and value, for example, go out as value, name, ID.
      std::reverse(arguments.begin(), arguments.end());  // DISPPARAMS hold the last first
      DISPPARAMS params = {arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
      result = store_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, answer,
                              nullptr, nullptr);
    }
  }
  // Call owns its arguments and frees them on every path, also when there is no object or the name
  // lookup fails, so callers must not clear them.
  for (VARIANT& argument : arguments) {
    VariantClear(&argument);
  }
  return result;
}

HRESULT SharePropsClient::SetProperty(DWORD processId, const ProvidedProperty& property) {
  // Putting this VARIANT in the list copies only its string pointer, so it must not be cleared
  // here: Call frees that string.
  const VARIANT value =
      property.isInteger ? IntegerValue(property.integer) : TextValue(property.text);
  return Call(L"SetProperty",
              {IntegerValue(static_cast<LONG>(processId)), TextValue(property.name), value},
              nullptr);
}

HRESULT SharePropsClient::ClearProperties(DWORD processId) {
  return Call(L"ClearProperties", {IntegerValue(static_cast<LONG>(processId))}, nullptr);
}

HRESULT SharePropsClient::GetProperty(DWORD processId, const std::wstring& name, VARIANT* answer) {
  return Call(kGetPropertyMember, {IntegerValue(static_cast<LONG>(processId)), TextValue(name)},
              answer);
}

bool SharePropsRegistered() {
  CLSID classId;
  return CLSIDFromProgID(kSharePropsProgId, &classId) == S_OK;
}

std::string Narrow(const std::wstring& text) {
  if (text.empty()) {
    return std::string();
  }
  // This call only measures. As the length is given instead of -1, no closing zero is counted:
  // L"é" gives a size of 2.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                      nullptr, nullptr);
  return narrow;
}

}  // namespace tarvolin::demo
