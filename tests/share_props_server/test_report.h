// How the server's client-side checks show an HRESULT in their failure messages.
#pragma once

#include <cstdio>
#include <string>

namespace share_props_test {

inline std::string Hex(long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
  return text;
}

}  // namespace share_props_test
