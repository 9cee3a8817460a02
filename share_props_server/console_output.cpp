/*
 * Sends a message to the standard handle if there is one, else to the parent process's console,
 * and drops it silently if neither can be had. Consoles get UTF-16 directly; files and pipes get
 * UTF-8.
 */
#include "console_output.h"

#include <windows.h>

namespace share_props {
namespace {

HANDLE ParentConsole() {
  // Attaching is tried once, on first need, and the outcome is kept, failure included. A failed
  // CreateFileW also gives INVALID_HANDLE_VALUE, so the caller needs one test for both.
  static const HANDLE console = [] {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
      return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
  }();
  return console;
}

void Write(DWORD standardHandle, const std::wstring& text) {
  HANDLE target = GetStdHandle(standardHandle);
  if (target == nullptr || target == INVALID_HANDLE_VALUE) {
    target = ParentConsole();
  }
  if (target == INVALID_HANDLE_VALUE) {
    return;
  }
  DWORD written = 0;
  DWORD mode = 0;
  // GetConsoleMode fails for files and pipes, which makes it the test for a real console.
  if (GetConsoleMode(target, &mode)) {
    WriteConsoleW(target, text.c_str(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  // The first call only measures. With the length passed explicitly no terminator is counted:
  // "é\n" gives 3 bytes, and empty text gives 0 and ends here.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) {
    return;
  }
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(), bytes,
                      nullptr, nullptr);
  WriteFile(target, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

}  // namespace

void WriteOutput(const std::wstring& text) { Write(STD_OUTPUT_HANDLE, text); }

void WriteError(const std::wstring& text) { Write(STD_ERROR_HANDLE, text); }

}  // namespace share_props
