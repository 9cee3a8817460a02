/*
 * Loads the two modules the host tests drive and looks up their exports. The first LoadedModules
 * call runs Load, which takes one path from the build and the other from the registry; later calls
 * get the same struct. A failed step reports nothing and leaves its members null, so callers test
 * them before use.
 */
#include "tests/wine/host/host_modules.h"

#include <string>

namespace host {
namespace {

const std::wstring kClassesKey = L"Software\\Classes\\";

// The registry's default value of HKLM\key, or empty.
std::wstring DefaultValue(const std::wstring& key) {
  WCHAR value[MAX_PATH * 2] = L"";
  DWORD size = sizeof(value);
  // A missing key, a value of another type or one too long for the buffer fails here and reads as
  // empty.
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value,
                   &size) != ERROR_SUCCESS) {
    return std::wstring();
  }
  return value;
}

Modules Load() {
  Modules loaded;
  loaded.tarvolin = LoadLibraryW(WindowsPath(TARVOLIN_MODULE_PATH).c_str());
  if (loaded.tarvolin != nullptr) {
    loaded.getConnectionProperty = reinterpret_cast<GetConnectionPropertyFunction>(
        reinterpret_cast<void*>(GetProcAddress(loaded.tarvolin, "GetConnectionProperty")));
  }
  // The path COM will load, so that both are one module with one configuration.
  const std::wstring serverPath =
      DefaultValue(kClassesKey + L"CLSID\\" + SCRIPTED_SERVER_CLSID + L"\\InprocServer32");
  loaded.server = serverPath.empty() ? nullptr : LoadLibraryW(serverPath.c_str());
  if (loaded.server != nullptr) {
    loaded.configureServer = reinterpret_cast<ScriptedServerConfigureFunction>(
        reinterpret_cast<void*>(GetProcAddress(loaded.server, kScriptedServerConfigure)));
    loaded.serverCounts = reinterpret_cast<ScriptedServerGetCountsFunction>(
        reinterpret_cast<void*>(GetProcAddress(loaded.server, kScriptedServerGetCounts)));
  }
  return loaded;
}

}  // namespace

const Modules& LoadedModules() {
  // A failed load is kept too: registering the server later in the same process changes nothing.
  static const Modules loaded = Load();
  return loaded;
}

std::wstring WindowsPath(const char* path) {
  std::wstring windows = L"Z:";
  for (const char* c = path; *c != '\0'; ++c) {
    // Going through unsigned char keeps byte 0xE9 as 0x00E9 instead of sign-extending it; /b/x.dll
    // becomes Z:\b\x.dll.
    windows.push_back(*c == '/' ? L'\\' : static_cast<WCHAR>(static_cast<unsigned char>(*c)));
  }
  return windows;
}

}  // namespace host
