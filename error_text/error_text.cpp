#include "error_text/error_text.h"

#include <cstdio>

namespace tarvolin {

std::string ErrorHex(std::uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
  return text;
}

const char* ErrorName(std::uint32_t code) {
  struct Named {
    std::uint32_t code;
    const char* name;
  };
  // The results a lookup, a host start or a registration commonly meets.
  static const Named kNames[] = {
      {0x00000001, "S_FALSE"},
      {0x80004001, "E_NOTIMPL"},
      {0x80004002, "E_NOINTERFACE"},
      {0x80004003, "E_POINTER"},
      {0x80004005, "E_FAIL"},
      {0x8000FFFF, "E_UNEXPECTED"},
      {0x80070002, "ERROR_FILE_NOT_FOUND"},
      {0x80070003, "ERROR_PATH_NOT_FOUND"},
      {0x80070005, "E_ACCESSDENIED"},
      {0x8007000E, "E_OUTOFMEMORY"},
      {0x80070057, "E_INVALIDARG"},
      {0x8007007E, "ERROR_MOD_NOT_FOUND"},
      {0x800700C1, "ERROR_BAD_EXE_FORMAT"},
      {0x80040111, "CLASS_E_CLASSNOTAVAILABLE"},
      {0x80040154, "REGDB_E_CLASSNOTREG"},
      {0x800401F0, "CO_E_NOTINITIALIZED"},
      {0x800401F3, "CO_E_CLASSSTRING"},
      {0x80080005, "CO_E_SERVER_EXEC_FAILURE"},
      {0x80010105, "RPC_E_SERVERFAULT"},
      {0x80010106, "RPC_E_CHANGED_MODE"},
      {0x800706BA, "RPC_S_SERVER_UNAVAILABLE"},
      {0x800706BE, "RPC_S_CALL_FAILED"},
      {0x80010108, "RPC_E_DISCONNECTED"},
      {0x80020003, "DISP_E_MEMBERNOTFOUND"},
      {0x80020004, "DISP_E_PARAMNOTFOUND"},
      {0x80020005, "DISP_E_TYPEMISMATCH"},
      {0x80020006, "DISP_E_UNKNOWNNAME"},
      {0x80020007, "DISP_E_NONAMEDARGS"},
      {0x80020009, "DISP_E_EXCEPTION"},
      {0x8002000E, "DISP_E_BADPARAMCOUNT"},
      {0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
  };
  for (const Named& named : kNames) {
    if (named.code == code) {
      return named.name;
    }
  }
  return "";
}

std::string ErrorText(std::uint32_t code, const std::string& text) {
  std::string shown = ErrorHex(code);
  const std::string name = ErrorName(code);
  if (!name.empty()) {
    shown += " " + name;
  }
  if (!text.empty()) {
    shown += " (" + text + ")";
  }
  return shown;
}

std::string FillInserts(const std::string& text, const std::vector<std::string>& inserts) {
  std::string filled;
  std::size_t i = 0;
  while (i < text.size()) {
    const bool insert =
        text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9';
    if (!insert) {
      filled += text[i++];
      continue;
    }
    std::size_t end = i + 1;
    std::size_t number = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
      number = number * 10 + static_cast<std::size_t>(text[end++] - '0');
    }
    // "%1!s!": the format between the marks goes with the insert.
    if (end < text.size() && text[end] == '!') {
      const std::size_t close = text.find('!', end + 1);
      end = close == std::string::npos ? end : close + 1;
    }
    if (number <= inserts.size()) {
      filled += inserts[number - 1];
    } else if (!filled.empty() && filled.back() == ' ') {
      filled.pop_back();
    } else if (end < text.size() && text[end] == ' ') {
      ++end;
    }
    i = end;
  }
  return filled;
}

std::string ErrorText(std::uint32_t code) { return ErrorText(code, PlatformText(code)); }

}  // namespace tarvolin
