// OwnedVariant: sole owner of one VARIANT and of everything it holds (a string, an interface
// reference, an array), released with VariantClear at the end of its life. Content that
// can't be made becomes VT_ERROR carrying the failure code, never an exception. Not copyable:
// values leave it only through HandOver().
#pragma once

#include "platform_api.h"

namespace tarvolin {

class OwnedVariant {
 public:
  OwnedVariant() noexcept { value_.vt = VT_EMPTY; }
  OwnedVariant(const OwnedVariant&) = delete;
  OwnedVariant& operator=(const OwnedVariant&) = delete;
  ~OwnedVariant() { VariantClear(&value_); }

  // A holder made with tag and a 32-bit value, as for VT_I4.
  static OwnedVariant FromInteger(LONG value, VARTYPE tag) noexcept {
    return OwnedVariant(value, tag);
  }

  // A string widened from 8-bit text in the ANSI code page. Null text gives a VT_BSTR whose
  // string is null; a string that can't be made gives VT_ERROR / E_OUTOFMEMORY.
  void AssignText(const char* text) noexcept;
  // A copy of a wide string, with the same rules as AssignText.
  void AssignWide(const OLECHAR* text) noexcept;
  // A deep copy of source; a refused copy gives VT_ERROR carrying VariantCopy's code.
  void CopyFrom(const VARIANT& source) noexcept;
  // The 4-byte integer n.
  void SetInteger(LONG n) noexcept;
  // Gives the value and everything it owns to the caller; the holder is left VT_EMPTY.
  VARIANT HandOver() noexcept;

  const VARIANT& Get() const noexcept { return value_; }
  // For calls that write an answer into the holder; they must clear what it held first.
  VARIANT* Receive() noexcept { return &value_; }

 private:
  OwnedVariant(LONG value, VARTYPE tag) noexcept {
    value_.vt = tag;
    value_.lVal = value;
  }
  void TakeString(BSTR text, bool wanted) noexcept;
  void SetError(HRESULT code) noexcept;

  VARIANT value_;
};

}  // namespace tarvolin

static_assert(sizeof(tarvolin::OwnedVariant) == sizeof(VARIANT),
              "an array of holders doubles as the VARIANT array of DISPPARAMS");
