// What a host sees of the loaded Tarvolin.DLL itself: the entry at ordinal 2 is the entry by
// name, and the loader gave the stack cookie a value of its own. Each check gives a failure
// text, or null.
#pragma once

#include <cstddef>

#include "platform_api.h"

// The module's export table: DllMain @1, GetConnectionProperty @2.
inline constexpr WORD MODULE_LOOKUP_ORDINAL = 2;

inline const char* CheckEntryAtOrdinalTwoIsTheEntryByName(HMODULE module) {
  const FARPROC byName = GetProcAddress(module, "GetConnectionProperty");
  if (byName == nullptr) {
    return "no GetConnectionProperty by name";
  }
  return GetProcAddress(module, MAKEINTRESOURCEA(MODULE_LOOKUP_ORDINAL)) == byName
             ? nullptr
             : "the entry at ordinal 2 is not GetConnectionProperty";
}

// Where the load configuration keeps the address of the stack cookie, and the documented
// default value a module ships with for the loader to replace.
#if defined(_WIN64)
inline constexpr std::size_t kModuleSecurityCookieField = 88;
inline constexpr ULONG_PTR kModuleDefaultCookie = 0x00002B992DDFA232ull;
#else
inline constexpr std::size_t kModuleSecurityCookieField = 60;
inline constexpr ULONG_PTR kModuleDefaultCookie = 0xBB40E64Eu;
#endif

// The module has no C runtime to pick its stack cookie: the loader must have replaced the
// default value it ships with, found through the load configuration's SecurityCookie field.
inline const char* CheckLoaderGaveTheStackCookieAValue(HMODULE module) {
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG];
  if (directory.VirtualAddress == 0) {
    return "no load configuration";
  }
  const ULONG_PTR* cookie = *reinterpret_cast<const ULONG_PTR* const*>(
      base + directory.VirtualAddress + kModuleSecurityCookieField);
  if (cookie == nullptr) {
    return "the load configuration names no stack cookie";
  }
  if (*cookie == kModuleDefaultCookie) {
    return "the stack cookie still has the default value";
  }
  return *cookie != 0 ? nullptr : "the stack cookie is 0";
}
