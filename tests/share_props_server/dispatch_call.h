// Helpers to call the ShareProps object the way a late-bound client does, with arguments in
// the member's own order, and to build and compare argument values.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "scoped_variant.h"

namespace share_props_test {

using share_props::ScopedVariant;

// An argument value, copyable so that tables of cases can hold them.
class Value {
 public:
  Value() { VariantInit(&value_); }
  Value(const Value& other) : Value() { VariantCopy(&value_, const_cast<VARIANT*>(&other.value_)); }
  Value& operator=(const Value&) = delete;
  ~Value() { VariantClear(&value_); }
  // Takes ownership of whatever raw holds.
  static Value Adopt(const VARIANT& raw) {
    Value value;
    value.value_ = raw;
    return value;
  }
  const VARIANT& Get() const { return value_; }

 private:
  VARIANT value_;
};

Value Integer(LONG value);                              // VT_I4
Value TypedInteger(VARTYPE type, LONGLONG value);       // VT_I1 ... VT_UI8, VT_INT, VT_UINT
Value Real(double value);                               // VT_R8
Value Text(const std::wstring& text);                   // VT_BSTR, embedded NULs kept
Value NullText();                                       // VT_BSTR whose string is null
Value Boolean(bool value);                              // VT_BOOL
Value Null();                                           // VT_NULL
Value Empty();                                          // VT_EMPTY
Value Error(HRESULT code);                              // VT_ERROR
Value Object(IDispatch* object);                        // VT_DISPATCH, one reference of its own
Value Unknown(IUnknown* object);                        // VT_UNKNOWN, one reference of its own
Value IntegerArray(std::initializer_list<LONG> items);  // VT_ARRAY | VT_I4

// Arguments passed by reference, as scripts pass variables; the target must outlive the call.
VARIANT RefTo(VARIANT* target);      // VT_BYREF | VT_VARIANT
VARIANT RefToInteger(LONG* target);  // VT_BYREF | VT_I4
VARIANT RefToText(BSTR* target);     // VT_BYREF | VT_BSTR

struct CallOutcome {
  HRESULT result = E_FAIL;
  ScopedVariant answer;
  UINT argumentError = 0;
};

// Invokes member with the arguments in the member's order (first parameter first); they are
// reversed into DISPPARAMS here and stay owned by the caller. namedIds, when given, names
// that many arguments from the end of the list, as DISPPARAMS does.
CallOutcome Call(IDispatch* target, DISPID member, WORD flags, std::vector<VARIANT> arguments,
                 std::vector<DISPID> namedIds = {});
CallOutcome GetProperty(IDispatch* target, const Value& processId, const Value& name);
CallOutcome SetProperty(IDispatch* target, const Value& processId, const Value& name,
                        const Value& value);
CallOutcome ClearProperties(IDispatch* target, const Value& processId);

// The DISPID of a member name, or the HRESULT of a refused lookup in *result.
DISPID IdOf(IDispatch* target, const wchar_t* name, HRESULT* result);

// Same type and same value; strings compare by length and every UTF-16 unit.
bool SameValue(const VARIANT& actual, const VARIANT& expected);
std::string Narrow(const std::wstring& text);

}  // namespace share_props_test
