// The platform's text for a code: FormatMessageW from the system's message tables.
#include <windows.h>

#include "error_text/error_text.h"

namespace tarvolin {
namespace {

std::wstring SystemText(DWORD code) {
  WCHAR text[1024];
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                     text, static_cast<DWORD>(sizeof text / sizeof text[0]), nullptr);
  return std::wstring(text, length);
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) {
    return std::string();
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
  }
  return out;
}

}  // namespace

std::string PlatformText(std::uint32_t code, const std::vector<std::string>& inserts) {
  std::wstring message = SystemText(code);
  // A Win32 error wrapped in an HRESULT: the tables may hold only the Win32 code (Wine's do).
  if (message.empty() && HRESULT_FACILITY(code) == FACILITY_WIN32 && (code & 0x80000000u) != 0) {
    message = SystemText(HRESULT_CODE(code));
  }
  // One line: line breaks become spaces, and none at the end, nor the closing full stop.
  for (WCHAR& c : message) {
    if (c == L'\r' || c == L'\n') {
      c = L' ';
    }
  }
  while (!message.empty() && (message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  return FillInserts(Utf8(message), inserts);
}

}  // namespace tarvolin
