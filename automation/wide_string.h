// Text from the host is 8-bit, in the process's ANSI code page; automation strings are wide.
#pragma once

#include "platform_api.h"

namespace tarvolin {

// A new BSTR holding text widened through CP_ACP, or null when it can't be made. length is
// the byte count of text, or -1 for a zero-terminated text. The caller frees the result.
[[nodiscard]] BSTR MakeWideString(const char* text, int length) noexcept;

}  // namespace tarvolin
