// The lookup tables in a real host process: Tarvolin.DLL loaded with LoadLibrary and called
// by its exported entry; COM activates the ProgID from the prefix's registry, which names the
// scripted server (scripted_share_props.dll), and the server's objects come from the test's
// script. The main thread is the program's single-threaded apartment (com_test_main.cpp).
#include <cstdio>
#include <string>

#include "lookup/share_props_names.h"
#include "tests/lookup/lookup_environment.h"
#include "tests/wine/host/host_modules.h"

namespace lookup_test {
namespace {

const std::wstring kProgIdKey = std::wstring(L"Software\\Classes\\") + tarvolin::kSharePropsProgId;

bool SetDefaultValue(const std::wstring& key, const std::wstring& value) {
  return RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, REG_SZ, value.c_str(),
                         static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

}  // namespace

bool Serve(const std::shared_ptr<scripted::Script>& script) {
  const host::Modules& modules = host::LoadedModules();
  if (modules.getConnectionProperty == nullptr) {
    std::fprintf(stderr, "Tarvolin.DLL or its entry is missing\n");
    return false;
  }
  if (modules.configureServer == nullptr || modules.serverCounts == nullptr) {
    std::fprintf(stderr, "the scripted server isn't registered\n");
    return false;
  }
  const ScriptedServerConfiguration configuration = host::ServedBy(*script);
  modules.configureServer(&configuration);
  return true;
}

void StopServing() {
  if (host::LoadedModules().configureServer != nullptr) {
    host::LoadedModules().configureServer(nullptr);
  }
}

VARIANT Ask(const char* name, const VARIANT& defaultValue) {
  return host::LoadedModules().getConnectionProperty(name, defaultValue);
}

// The runtime's strings aren't counted: its cache keeps freed ones for reuse.
std::int64_t LiveStrings() { return 0; }

// The platform itself: Wine's kernel32, not a layer of ours.
std::uint32_t OwnProcessId() { return GetCurrentProcessId(); }

ProgIdRemoved::ProgIdRemoved()
    : removed_(RegDeleteTreeW(HKEY_LOCAL_MACHINE, kProgIdKey.c_str()) == ERROR_SUCCESS) {}

ProgIdRemoved::~ProgIdRemoved() {
  SetDefaultValue(kProgIdKey, tarvolin::kSharePropsProgId);
  SetDefaultValue(kProgIdKey + L"\\CLSID", SCRIPTED_SERVER_CLSID);
}

}  // namespace lookup_test
