#include "automation/owned_variant.h"

#include "automation/contained_call.h"
#include "automation/wide_string.h"

namespace tarvolin {
namespace {

// Whether releasing a value of this type may call into an object: an interface, an array
// (of interfaces, perhaps) or a record (through its record information). Strings and
// scalars are freed by the runtime alone, and a reference owns nothing.
bool ReleaseMayRunForeignCode(VARTYPE vt) noexcept {
  if ((vt & VT_BYREF) != 0) {
    return false;
  }
  if ((vt & VT_ARRAY) != 0) {
    return true;
  }
  const VARTYPE base = vt & VT_TYPEMASK;
  return base == VT_DISPATCH || base == VT_UNKNOWN || base == VT_RECORD;
}

}  // namespace

HRESULT OwnedVariant::Clear(ComponentCode code) noexcept {
  if (!ReleaseMayRunForeignCode(value_.vt)) {
    VariantClear(&value_);
    value_.vt = VT_EMPTY;  // also where VariantClear refused the content
    return S_OK;
  }
  auto release = [this] {
    VariantClear(&value_);
    return S_OK;
  };
  const HRESULT released = CallComponent(code, release);
  // After a fault the value is half released: forget it rather than release it again.
  value_.vt = VT_EMPTY;
  return released;
}

void OwnedVariant::AssignText(const char* text) noexcept {
  static_cast<void>(Clear());
  TakeString(text == nullptr ? nullptr : MakeWideString(text, -1), text != nullptr);
}

void OwnedVariant::AssignWide(const OLECHAR* text) noexcept {
  static_cast<void>(Clear());
  TakeString(SysAllocString(text), text != nullptr);
}

void OwnedVariant::TakeString(BSTR text, bool wanted) noexcept {
  if (text == nullptr && wanted) {
    SetError(E_OUTOFMEMORY);
    return;
  }
  value_.vt = VT_BSTR;
  value_.bstrVal = text;
}

void OwnedVariant::CopyFrom(const VARIANT& source) noexcept {
  // A refused copy leaves the destination as it was: clear it first so nothing leaks, and
  // so that VariantCopy never releases foreign content outside the frame.
  static_cast<void>(Clear());
  // Some platform headers declare the source non-const; VariantCopy only reads it.
  const HRESULT copied = VariantCopy(&value_, const_cast<VARIANT*>(&source));
  if (FAILED(copied)) {
    // A copy that failed part-way may leave the source's own content here: a record copied
    // as it is, the record information not referenced again. That is the source owner's to
    // release, never ours: forgotten, whatever it is, at the price of leaking what the copy
    // did make of its own.
    value_ = VARIANT{};
    SetError(copied);
  }
}

void OwnedVariant::SetInteger(LONG n) noexcept {
  if (value_.vt != VT_I4) {
    static_cast<void>(Clear());
    value_.vt = VT_I4;
  }
  value_.lVal = n;
}

VARIANT OwnedVariant::HandOver() noexcept {
  VARIANT handed = value_;
  value_.vt = VT_EMPTY;
  return handed;
}

void OwnedVariant::SetError(HRESULT code) noexcept {
  static_cast<void>(Clear());
  value_.vt = VT_ERROR;
  value_.scode = code;
}

}  // namespace tarvolin
