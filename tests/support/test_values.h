// Small helpers for tests that handle automation values: ASCII text in and out, and VARIANTs
// made in one line.
#pragma once

#include <string>

#include "platform_api.h"

namespace scripted {

// A tag that VariantCopy and VariantClear refuse (DISP_E_BADVARTYPE) on the stand-in and on
// the platform alike: 15 lies between VT_DECIMAL and VT_I1 and names no type.
inline constexpr VARTYPE kRefusedTag = 15;

// The characters as 8-bit text; anything beyond ASCII shows as '?'.
inline std::string Narrow(const std::basic_string<OLECHAR>& text) {
  std::string narrow;
  for (OLECHAR c : text) {
    narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return narrow;
}

// A BSTR's characters, embedded zeros included; a null BSTR is empty.
inline std::string Narrow(BSTR text) {
  return text == nullptr ? std::string()
                         : Narrow(std::basic_string<OLECHAR>(text, SysStringLen(text)));
}

// ASCII text widened to OLECHARs.
inline std::basic_string<OLECHAR> Widen(const std::string& text) {
  return std::basic_string<OLECHAR>(text.begin(), text.end());
}

inline VARIANT MakeVariant(VARTYPE tag, LONG value = 0) {
  VARIANT made;
  made.wReserved1 = made.wReserved2 = made.wReserved3 = 0;
  made.llVal = 0;
  made.vt = tag;
  made.lVal = value;
  return made;
}

inline VARIANT IntegerVariant(LONG value) { return MakeVariant(VT_I4, value); }
inline VARIANT ErrorVariant(SCODE code) { return MakeVariant(VT_ERROR, code); }

// A VT_BSTR owning a new string of this ASCII text; the caller clears it.
inline VARIANT TextVariant(const std::string& text) {
  VARIANT made = MakeVariant(VT_BSTR);
  const std::basic_string<OLECHAR> wide = Widen(text);
  made.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return made;
}

// Clears the VARIANT it holds at the end of its life: for answers a test receives.
class ClearedVariant {
 public:
  ClearedVariant() { value.vt = VT_EMPTY; }
  explicit ClearedVariant(const VARIANT& taken) : value(taken) {}
  ClearedVariant(const ClearedVariant&) = delete;
  ClearedVariant& operator=(const ClearedVariant&) = delete;
  ~ClearedVariant() { VariantClear(&value); }

  VARIANT value;
};

}  // namespace scripted
