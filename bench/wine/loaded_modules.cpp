#include "bench/wine/loaded_modules.h"

namespace wine_bench {
namespace {

GetConnectionPropertyFunction getConnectionProperty = nullptr;

template <class Function>
Function Find(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// HKLM\Software\Classes\CLSID\{clsid}\InprocServer32, where Wine 8 reads classes.
std::wstring InprocServerPath(const CLSID& clsid) {
  WCHAR clsidText[40];
  if (StringFromGUID2(clsid, clsidText, 40) == 0) {
    return std::wstring();
  }
  const std::wstring key =
      std::wstring(L"Software\\Classes\\CLSID\\") + clsidText + L"\\InprocServer32";
  WCHAR path[MAX_PATH * 2] = L"";
  DWORD size = sizeof(path);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, path, &size) !=
      ERROR_SUCCESS) {
    return std::wstring();
  }
  return path;
}

}  // namespace

std::wstring WindowsPath(const char* path) {
  std::wstring windows = L"Z:";
  for (const char* c = path; *c != '\0'; ++c) {
    windows.push_back(*c == '/' ? L'\\' : static_cast<WCHAR>(static_cast<unsigned char>(*c)));
  }
  return windows;
}

bool LoadTarvolin(std::string* problem) {
  const HMODULE module = LoadLibraryW(WindowsPath(TARVOLIN_MODULE_PATH).c_str());
  if (module == nullptr) {
    *problem = std::string("can't load ") + TARVOLIN_MODULE_PATH;
    return false;
  }
  getConnectionProperty = Find<GetConnectionPropertyFunction>(module, "GetConnectionProperty");
  if (getConnectionProperty == nullptr) {
    *problem = "Tarvolin.DLL exports no GetConnectionProperty";
    return false;
  }
  return true;
}

VARIANT LibraryLookUp(const char* name, const VARIANT& defaultValue) {
  return getConnectionProperty(name, defaultValue);
}

ScriptedServerConfigureFunction LoadScriptedServer(std::string* problem) {
  CLSID clsid;
  if (CLSIDFromProgID(L"Vornalix.ShareProps", &clsid) != S_OK) {
    *problem = "Vornalix.ShareProps isn't registered in this prefix";
    return nullptr;
  }
  const std::wstring path = InprocServerPath(clsid);
  const HMODULE module = path.empty() ? nullptr : LoadLibraryW(path.c_str());
  const auto configure =
      module == nullptr ? nullptr
                        : Find<ScriptedServerConfigureFunction>(module, kScriptedServerConfigure);
  if (configure == nullptr) {
    *problem = "Vornalix.ShareProps doesn't lead to the scripted in-process server here";
  }
  return configure;
}

}  // namespace wine_bench
