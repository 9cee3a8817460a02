// OwnedVariant: sole owner of one VARIANT and of everything it holds (a string, an interface
// reference, an array), released at the end of its life. Content that can't be made becomes
// VT_ERROR carrying the failure code, never an exception. Not copyable: values leave it only
// through HandOver().
//
// Releasing a value may run foreign code (an object's Release, also inside an array or a
// record): that runs inside the contained-call frame, so a fault there can't reach the host,
// unless the value came from a component whose code runs in another process (ComponentCode).
#pragma once

#include <type_traits>

#include "automation/contained_call.h"
#include "platform_api.h"

namespace tarvolin {

class OwnedVariant {
 public:
  OwnedVariant() noexcept { value_.vt = VT_EMPTY; }
  OwnedVariant(const OwnedVariant&) = delete;
  OwnedVariant& operator=(const OwnedVariant&) = delete;
  ~OwnedVariant() { static_cast<void>(Clear()); }

  // A holder made with tag and a 32-bit value, as for VT_I4.
  [[nodiscard]] static OwnedVariant FromInteger(LONG value, VARTYPE tag) noexcept {
    return OwnedVariant(value, tag);
  }

  // A string widened from 8-bit text in the ANSI code page. Null text gives a VT_BSTR whose
  // string is null; a string that can't be made gives VT_ERROR / E_OUTOFMEMORY.
  void AssignText(const char* text) noexcept;
  // A copy of a wide string, with the same rules as AssignText.
  void AssignWide(const OLECHAR* text) noexcept;
  // A deep copy of source; a refused copy gives VT_ERROR carrying VariantCopy's code, and
  // whatever the failed copy left in the holder is forgotten, never released.
  void CopyFrom(const VARIANT& source) noexcept;
  // The 4-byte integer n.
  void SetInteger(LONG n) noexcept;
  // Gives the value and everything it owns to the caller; the holder is left VT_EMPTY.
  [[nodiscard]] VARIANT HandOver() noexcept;

  // Releases the content and leaves VT_EMPTY. S_OK, or the failure that a fault inside the
  // release became; the content is then forgotten, never released a second time. Content
  // that VariantClear refuses (a type tag it doesn't know) is forgotten as well: a holder
  // that kept it would refuse every value copied into it later. code says where the code of
  // objects in the content runs: a component's answers are cleared with its caller's Code().
  [[nodiscard]] HRESULT Clear(ComponentCode code = ComponentCode::kInThisProcess) noexcept;

  const VARIANT& Get() const noexcept { return value_; }
  // Clears what the holder held and hands out its address, for a call that writes an answer
  // into it. The whole VARIANT is zeroed, not only its tag: a writer that stops half-way
  // leaves no stale pointer from earlier content beside its tag. code as for Clear.
  VARIANT* Receive(ComponentCode code = ComponentCode::kInThisProcess) noexcept {
    static_cast<void>(Clear(code));
    value_ = VARIANT{};
    return &value_;
  }

 private:
  friend VARIANT* AsVariantArray(OwnedVariant* holders) noexcept;

  OwnedVariant(LONG value, VARTYPE tag) noexcept {
    value_.vt = tag;
    value_.lVal = value;
  }
  void TakeString(BSTR text, bool wanted) noexcept;
  void SetError(HRESULT code) noexcept;

  VARIANT value_;
};

// A holder is exactly its VARIANT, so an array of holders doubles as the VARIANT array that
// DISPPARAMS points at, and the holders still release every element.
static_assert(sizeof(OwnedVariant) == sizeof(VARIANT) && std::is_standard_layout_v<OwnedVariant>,
              "an array of holders doubles as the VARIANT array of DISPPARAMS");
inline VARIANT* AsVariantArray(OwnedVariant* holders) noexcept { return &holders->value_; }

}  // namespace tarvolin
