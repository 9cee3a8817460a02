// The lookup tables in a real host process: Tarvolin.DLL loaded with LoadLibrary and called
// by its exported entry; COM activates the ProgID from the prefix's registry, which names the
// scripted server (scripted_share_props.dll), and the server's objects come from the test's
// script. The main thread is the program's single-threaded apartment (com_test_main.cpp).
#include <cstdio>
#include <string>
#include <thread>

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

// The object lives in a single-threaded apartment of a thread of its own (none of these
// programs may join the multithreaded one), which serves calls into it until the holder ends.
// COM marshals it to the caller's apartment, which gets a proxy.
struct OtherApartmentProxy::State {
  std::thread apartment;
  DWORD apartmentThread = 0;
  IUnknown* proxy = nullptr;
};

OtherApartmentProxy::OtherApartmentProxy() : state_(std::make_unique<State>()) {
  IStream* marshalled = nullptr;
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (ready == nullptr) {
    std::fprintf(stderr, "no event: %lu\n", GetLastError());
    return;
  }
  state_->apartment = std::thread([this, ready, &marshalled] {
    state_->apartmentThread = GetCurrentThreadId();
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the queue, for WM_QUIT
    if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
      IUnknown* object = std::make_shared<scripted::Script>()->NewDispatch();
      if (object != nullptr) {
        if (CoMarshalInterThreadInterfaceInStream(IID_IUnknown, object, &marshalled) != S_OK) {
          marshalled = nullptr;
        }
        object->Release();
      }
    }
    SetEvent(ready);
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      DispatchMessageW(&message);
    }
    CoUninitialize();
  });
  WaitForSingleObject(ready, INFINITE);
  CloseHandle(ready);
  void* proxy = nullptr;
  const HRESULT unmarshalled =
      marshalled == nullptr ? E_FAIL
                            : CoGetInterfaceAndReleaseStream(marshalled, IID_IUnknown, &proxy);
  if (unmarshalled != S_OK) {
    std::fprintf(stderr, "no proxy: 0x%08lX\n", static_cast<unsigned long>(unmarshalled));
    return;
  }
  state_->proxy = static_cast<IUnknown*>(proxy);
}

OtherApartmentProxy::~OtherApartmentProxy() {
  if (state_->proxy != nullptr) {
    state_->proxy->Release();  // served by the apartment's thread, still running
  }
  if (state_->apartment.joinable()) {
    PostThreadMessageW(state_->apartmentThread, WM_QUIT, 0, 0);
    state_->apartment.join();
  }
}

IUnknown* OtherApartmentProxy::Get() const { return state_->proxy; }

ProgIdRemoved::ProgIdRemoved()
    : removed_(RegDeleteTreeW(HKEY_LOCAL_MACHINE, kProgIdKey.c_str()) == ERROR_SUCCESS) {}

ProgIdRemoved::~ProgIdRemoved() {
  SetDefaultValue(kProgIdKey, tarvolin::kSharePropsProgId);
  SetDefaultValue(kProgIdKey + L"\\CLSID", SCRIPTED_SERVER_CLSID);
}

}  // namespace lookup_test
