/*
 * Builds argument variants, sends them through IDispatch::Invoke and compares what comes back. The
 * builders fill a raw VARIANT and hand it to Value::Adopt, so the Value frees it, while the RefTo
 * functions return bare VARIANTs that own nothing. Call is the one path to Invoke: GetProperty,
 * SetProperty and ClearProperties give it bitwise copies of the callers' Values, which therefore
 * have to live until the call returns. SameValue then judges an answer by type and content.
 */
#include "dispatch_call.h"

#include <algorithm>
#include <cstring>

#include "share_props_identity.h"

namespace share_props_test {

Value Integer(LONG value) { return TypedInteger(VT_I4, value); }

// Cuts value to the width of type, keeping the low bits: TypedInteger(VT_UI1, 300) holds 44. A
// type outside the list gives VT_EMPTY and no error.
Value TypedInteger(VARTYPE type, LONGLONG value) {
  VARIANT raw;
  VariantInit(&raw);
  raw.vt = type;
  switch (type) {
    case VT_I1:
      raw.cVal = static_cast<CHAR>(value);
      break;
    case VT_UI1:
      raw.bVal = static_cast<BYTE>(value);
      break;
    case VT_I2:
      raw.iVal = static_cast<SHORT>(value);
      break;
    case VT_UI2:
      raw.uiVal = static_cast<USHORT>(value);
      break;
    case VT_I4:
      raw.lVal = static_cast<LONG>(value);
      break;
    case VT_UI4:
      raw.ulVal = static_cast<ULONG>(value);
      break;
    case VT_INT:
      raw.intVal = static_cast<INT>(value);
      break;
    case VT_UINT:
      raw.uintVal = static_cast<UINT>(value);
      break;
    case VT_I8:
      raw.llVal = value;
      break;
    case VT_UI8:
      raw.ullVal = static_cast<ULONGLONG>(value);
      break;
    default:
      raw.vt = VT_EMPTY;
      break;
  }
  return Value::Adopt(raw);
}

Value Real(double value) {
  VARIANT raw;
  VariantInit(&raw);
  raw.vt = VT_R8;
  raw.dblVal = value;
  return Value::Adopt(raw);
}

Value Text(const std::wstring& text) {
  VARIANT raw;
  VariantInit(&raw);
  raw.vt = VT_BSTR;
  // The explicit length keeps what follows an embedded NUL: a text of a, NUL, b becomes a BSTR of
  // three units.
  raw.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return Value::Adopt(raw);
}

Value NullText() {
  VARIANT raw;
  VariantInit(&raw);
  raw.vt = VT_BSTR;
  raw.bstrVal = nullptr;
  return Value::Adopt(raw);
}

Value Boolean(bool value) {
  VARIANT raw;
  VariantInit(&raw);
  raw.vt = VT_BOOL;
  raw.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return Value::Adopt(raw);
}

Value Null() {
  VARIANT raw;
  VariantInit(&raw);
  raw.vt = VT_NULL;
  return Value::Adopt(raw);
}

Value Empty() { return Value(); }

Value Error(HRESULT code) {
  VARIANT raw;
  VariantInit(&raw);
  raw.vt = VT_ERROR;
  raw.scode = code;
  return Value::Adopt(raw);
}

Value Object(IDispatch* object) {
  VARIANT raw;
  VariantInit(&raw);
  raw.vt = VT_DISPATCH;
  raw.pdispVal = object;
  // This reference is the one VariantClear releases when the Value dies. For a fresh
  // CountedObject, References() goes from 1 to 2 here and back to 1 then.
  if (object != nullptr) {
    object->AddRef();
  }
  return Value::Adopt(raw);
}

Value Unknown(IUnknown* object) {
  VARIANT raw;
  VariantInit(&raw);
  raw.vt = VT_UNKNOWN;
  raw.punkVal = object;
  if (object != nullptr) {
    object->AddRef();
  }
  return Value::Adopt(raw);
}

Value IntegerArray(std::initializer_list<LONG> items) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(items.size()));
  LONG index = 0;
  for (LONG item : items) {
    // The element is copied into the array, so the address of the loop variable is enough; index
    // starts at the array's lower bound, 0.
    SafeArrayPutElement(array, &index, &item);
    ++index;
  }
  VARIANT raw;
  VariantInit(&raw);
  raw.vt = VT_ARRAY | VT_I4;
  raw.parray = array;
  return Value::Adopt(raw);
}

VARIANT RefTo(VARIANT* target) {
  VARIANT reference;
  VariantInit(&reference);
  reference.vt = VT_BYREF | VT_VARIANT;
  reference.pvarVal = target;
  return reference;
}

VARIANT RefToInteger(LONG* target) {
  VARIANT reference;
  VariantInit(&reference);
  reference.vt = VT_BYREF | VT_I4;
  reference.plVal = target;
  return reference;
}

VARIANT RefToText(BSTR* target) {
  VARIANT reference;
  VariantInit(&reference);
  reference.vt = VT_BYREF | VT_BSTR;
  reference.pbstrVal = target;
  return reference;
}

CallOutcome Call(IDispatch* target, DISPID member, WORD flags, std::vector<VARIANT> arguments,
                 std::vector<DISPID> namedIds) {
  // DISPPARAMS holds the last argument first: {processId, name, value} goes out as {value, name,
  // processId}, so an argument error of 0 points at value. namedIds isn't reversed, as its first
  // entry belongs to rgvarg[0].
  std::reverse(arguments.begin(), arguments.end());
  DISPPARAMS params;
  params.rgvarg = arguments.empty() ? nullptr : arguments.data();
  params.cArgs = static_cast<UINT>(arguments.size());
  params.rgdispidNamedArgs = namedIds.empty() ? nullptr : namedIds.data();
  params.cNamedArgs = static_cast<UINT>(namedIds.size());
  CallOutcome outcome;
  // Preset because 0 is a valid argument index: a call that leaves the argument error alone can be
  // told from one that reports index 0.
  outcome.argumentError = 0xDEADBEEF;
  outcome.result = target->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                  outcome.answer.Receive(), nullptr, &outcome.argumentError);
  return outcome;
}

CallOutcome GetProperty(IDispatch* target, const Value& processId, const Value& name) {
  return Call(target, share_props::kGetPropertyId, DISPATCH_METHOD, {processId.Get(), name.Get()});
}

CallOutcome SetProperty(IDispatch* target, const Value& processId, const Value& name,
                        const Value& value) {
  return Call(target, share_props::kSetPropertyId, DISPATCH_METHOD,
              {processId.Get(), name.Get(), value.Get()});
}

CallOutcome ClearProperties(IDispatch* target, const Value& processId) {
  return Call(target, share_props::kClearPropertiesId, DISPATCH_METHOD, {processId.Get()});
}

DISPID IdOf(IDispatch* target, const wchar_t* name, HRESULT* result) {
  // Comes back unchanged when the lookup writes no id.
  DISPID id = 12345;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  *result = target->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  return id;
}

// The type has to match before the value counts: a VT_I2 of 5 and a VT_I4 of 5 are different.
bool SameValue(const VARIANT& actual, const VARIANT& expected) {
  if (actual.vt != expected.vt) {
    return false;
  }
  switch (actual.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return true;
    case VT_BSTR:
      // Equal lengths come first, so memcmp stays inside both strings. SysStringLen gives 0 for a
      // null BSTR, so a null string and an empty one count as the same.
      return SysStringLen(actual.bstrVal) == SysStringLen(expected.bstrVal) &&
             std::memcmp(actual.bstrVal, expected.bstrVal, SysStringByteLen(actual.bstrVal)) == 0;
    case VT_DECIMAL:
      // Compares the representation, not the number: 1.0 and 1.00 differ by their scale.
      return std::memcmp(&actual.decVal, &expected.decVal, sizeof(DECIMAL)) == 0;
    default:
      break;
  }
  // The rest keep their value at the start of the 8-byte union; only its own size counts.
  size_t size = 0;
  switch (actual.vt) {
    case VT_I1:
    case VT_UI1:
      size = 1;
      break;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      size = 2;
      break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
      size = 4;
      break;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
      size = 8;
      break;
    default:
      // Arrays, objects and by-reference values end here, so they don't compare equal even when
      // both sides hold the same pointer.
      return false;
  }
  // Floating-point values are compared by their bits too, so 0.0 and -0.0 differ.
  return std::memcmp(&actual.llVal, &expected.llVal, size) == 0;
}

std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (wchar_t unit : text) {
    // Works per UTF-16 unit, so a surrogate pair becomes two question marks.
    narrow += unit >= 0x20 && unit < 0x7F ? static_cast<char>(unit) : '?';
  }
  return narrow;
}

}  // namespace share_props_test
