#include "automation/wide_string.h"

namespace tarvolin {

BSTR MakeWideString(const char* text, int length) noexcept {
  const int counted = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
  if (counted <= 0) {
    return nullptr;
  }
  // A zero-terminated text's count includes its terminator; the BSTR's own comes on top.
  const int characters = length < 0 ? counted - 1 : counted;
  BSTR wide = SysAllocStringLen(nullptr, static_cast<UINT>(characters));
  if (wide != nullptr) {
    // Room for the terminator too, so a zero-terminated text converts without truncation.
    MultiByteToWideChar(CP_ACP, 0, text, length, wide, characters + 1);
  }
  return wide;
}

}  // namespace tarvolin
