#include "tests/wine/host/host_modules.h"

#include <string>

namespace host {
namespace {

const std::wstring kClassesKey = L"Software\\Classes\\";

// The registry's default value of HKLM\key, or empty.
std::wstring DefaultValue(const std::wstring& key) {
  WCHAR value[MAX_PATH * 2] = L"";
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value,
                   &size) != ERROR_SUCCESS) {
    return std::wstring();
  }
  return value;
}

bool SetDefaultValue(const std::wstring& key, const std::wstring& value) {
  HKEY opened;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      &opened, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const LONG set =
      RegSetValueExW(opened, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
  RegCloseKey(opened);
  return set == ERROR_SUCCESS;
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
  static const Modules loaded = Load();
  return loaded;
}

std::wstring WindowsPath(const char* path) {
  std::wstring windows = L"Z:";
  for (const char* c = path; *c != '\0'; ++c) {
    windows.push_back(*c == '/' ? L'\\' : static_cast<WCHAR>(static_cast<unsigned char>(*c)));
  }
  return windows;
}

ProgIdRemoved::ProgIdRemoved()
    : removed_(RegDeleteTreeW(HKEY_LOCAL_MACHINE, (kClassesKey + kSharePropsProgId).c_str()) ==
               ERROR_SUCCESS) {}

ProgIdRemoved::~ProgIdRemoved() {
  const std::wstring key = kClassesKey + kSharePropsProgId;
  SetDefaultValue(key, kSharePropsProgId);
  SetDefaultValue(key + L"\\CLSID", SCRIPTED_SERVER_CLSID);
}

}  // namespace host
