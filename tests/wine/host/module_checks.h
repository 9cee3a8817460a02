// What a host sees of the loaded Tarvolin.DLL itself: the entry at ordinal 2 is the entry by
// name, and the loader gave the stack cookie a value of its own. Written in the common subset
// of C and C++: host_test.cpp (wine, wine32) and the arm64 lane's runtime-less
// tests/winarm64/export_check.c run the same checks. Each gives a failure text, or null.
#pragma once

#include "platform_api.h"

// The module's export table: DllMain @1, GetConnectionProperty @2.
#define MODULE_LOOKUP_ORDINAL 2

static inline const char* CheckEntryAtOrdinalTwoIsTheEntryByName(HMODULE module) {
  const FARPROC byName = GetProcAddress(module, "GetConnectionProperty");
  if (byName == 0) {
    return "no GetConnectionProperty by name";
  }
  return GetProcAddress(module, MAKEINTRESOURCEA(MODULE_LOOKUP_ORDINAL)) == byName
             ? 0
             : "the entry at ordinal 2 is not GetConnectionProperty";
}

// Where the load configuration keeps the address of the stack cookie, and the documented
// default value a module ships with for the loader to replace.
#if defined(_WIN64)
#define MODULE_SECURITY_COOKIE_FIELD 88
#define MODULE_DEFAULT_COOKIE ((ULONG_PTR)0x00002B992DDFA232ull)
#else
#define MODULE_SECURITY_COOKIE_FIELD 60
#define MODULE_DEFAULT_COOKIE ((ULONG_PTR)0xBB40E64Eu)
#endif

// The module has no C runtime to pick its stack cookie: the loader must have replaced the
// default value it ships with, found through the load configuration's SecurityCookie field.
static inline const char* CheckLoaderGaveTheStackCookieAValue(HMODULE module) {
  const unsigned char* base = (const unsigned char*)module;
  const IMAGE_DOS_HEADER* dos = (const IMAGE_DOS_HEADER*)base;
  const IMAGE_NT_HEADERS* nt = (const IMAGE_NT_HEADERS*)(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY* directory =
      &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG];
  if (directory->VirtualAddress == 0) {
    return "no load configuration";
  }
  const ULONG_PTR* cookie =
      *(const ULONG_PTR* const*)(base + directory->VirtualAddress + MODULE_SECURITY_COOKIE_FIELD);
  if (cookie == 0) {
    return "the load configuration names no stack cookie";
  }
  if (*cookie == MODULE_DEFAULT_COOKIE) {
    return "the stack cookie still has the default value";
  }
  return *cookie != 0 ? 0 : "the stack cookie is 0";
}
