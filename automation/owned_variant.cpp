#include "automation/owned_variant.h"

#include "automation/wide_string.h"

namespace tarvolin {

void OwnedVariant::AssignText(const char* text) noexcept {
  VariantClear(&value_);
  TakeString(text == nullptr ? nullptr : MakeWideString(text, -1), text != nullptr);
}

void OwnedVariant::AssignWide(const OLECHAR* text) noexcept {
  VariantClear(&value_);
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
  // A refused copy leaves the destination as it was: clear it first so nothing leaks.
  VariantClear(&value_);
  // Some platform headers declare the source non-const; VariantCopy only reads it.
  const HRESULT copied = VariantCopy(&value_, const_cast<VARIANT*>(&source));
  if (FAILED(copied)) {
    SetError(copied);
  }
}

void OwnedVariant::SetInteger(LONG n) noexcept {
  if (value_.vt != VT_I4) {
    VariantClear(&value_);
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
  VariantClear(&value_);
  value_.vt = VT_ERROR;
  value_.scode = code;
}

}  // namespace tarvolin
