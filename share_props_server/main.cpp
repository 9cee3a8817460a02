// ShareProps.exe: the reference ShareProps server, a COM local server. See README.md.
#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "class_factory.h"
#include "command_line.h"
#include "console_output.h"
#include "error_text/error_text.h"
#include "property_store.h"
#include "registration.h"
#include "server_lifetime.h"
#include "share_props_identity.h"

namespace share_props {
namespace {

// Exit codes.
constexpr int kSucceeded = 0;
constexpr int kFailed = 1;
constexpr int kBadUsage = 2;

// COM launches the server for a client that is already waiting for it.
constexpr UINT kFirstClientTimeoutMs = 60 * 1000;
constexpr DWORD kTeardownDeadlineMs = 5 * 1000;

// An error as all our programs show it (error_text.h), for the server's wide messages.
std::wstring WideErrorText(HRESULT code) {
  const std::string text = tarvolin::ErrorText(static_cast<std::uint32_t>(code));
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(size > 0 ? static_cast<std::size_t>(size) : 0, L'\0');
  if (size > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  }
  return wide;
}

std::wstring ScopeName(RegistryScope scope) {
  return scope == RegistryScope::kMachine ? L"the machine" : L"the current user";
}

std::wstring OwnPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      return std::wstring();
    }
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

int Register(RegistryScope scope) {
  const std::wstring path = OwnPath();
  if (path.empty()) {
    WriteError(L"ShareProps: can't find the server's own path: " +
               WideErrorText(HRESULT_FROM_WIN32(GetLastError())) + L"\n");
    return kFailed;
  }
  const LSTATUS status = RegisterServer(scope, path);
  if (status != ERROR_SUCCESS) {
    WriteError(L"ShareProps: registration for " + ScopeName(scope) + L" failed: " +
               WideErrorText(HRESULT_FROM_WIN32(static_cast<DWORD>(status))) + L"\n");
    return kFailed;
  }
  WriteOutput(std::wstring(L"Registered ") + kProgId + L" for " + ScopeName(scope) + L": " + path +
              L"\n");
  return kSucceeded;
}

int Unregister(RegistryScope scope) {
  const LSTATUS status = UnregisterServer(scope);
  if (status != ERROR_SUCCESS) {
    WriteError(L"ShareProps: removing the registration for " + ScopeName(scope) + L" failed: " +
               WideErrorText(HRESULT_FROM_WIN32(static_cast<DWORD>(status))) + L"\n");
    return kFailed;
  }
  WriteOutput(std::wstring(L"Removed the registration of ") + kProgId + L" for " +
              ScopeName(scope) + L"\n");
  return kSucceeded;
}

// COM may start the server with its client's standard handles. A server outlives its
// first client, and must not keep that client's output open (a script reading it to the end
// would wait for the server); once it serves, it has nothing to say there anyway.
void LetGoOfStandardHandles() {
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
    }
    SetStdHandle(which, nullptr);
  }
  FreeConsole();
}

// Wine 8's CoUninitialize now and then never returns in a server whose last client has just
// let go. A server without clients must end all the same, so a watchdog ends the process
// with its exit code if the teardown takes longer than kTeardownDeadlineMs.
DWORD WINAPI EndProcessAfterDeadline(void* exitCode) {
  Sleep(kTeardownDeadlineMs);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(reinterpret_cast<UINT_PTR>(exitCode)));
  return 0;
}

void EndProcessIfTeardownStalls(int exitCode) {
  const HANDLE watchdog =
      CreateThread(nullptr, 0, EndProcessAfterDeadline,
                   reinterpret_cast<void*>(static_cast<UINT_PTR>(exitCode)), 0, nullptr);
  if (watchdog != nullptr) {
    CloseHandle(watchdog);
  }
}

// Offers the class to COM and serves until no client holds an object or a lock.
int ServeUntilUnused(PropertyStore& store, ServerLifetime& lifetime) {
  ClassFactory* factory = new ClassFactory(store, lifetime);
  DWORD registration = 0;
  const HRESULT registered = CoRegisterClassObject(kClassId, factory, CLSCTX_LOCAL_SERVER,
                                                   REGCLS_MULTIPLEUSE, &registration);
  factory->Release();
  if (FAILED(registered)) {
    WriteError(L"ShareProps: can't offer the class to COM: " + WideErrorText(registered) + L"\n");
    return kFailed;
  }
  LetGoOfStandardHandles();
  lifetime.RunUntilUnused(kFirstClientTimeoutMs);
  CoRevokeClassObject(registration);
  return kSucceeded;
}

// One single-threaded apartment serves every client: calls arrive one at a time through
// its message loop, so the store needs no lock. COM's default security applies (no
// CoInitializeSecurity): only the user the server runs as may call it.
int Serve() {
  const HRESULT initialized = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(initialized)) {
    WriteError(L"ShareProps: COM can't start: " + WideErrorText(initialized) + L"\n");
    return kFailed;
  }
  // Both outlive the apartment: COM lets go of the class factory, which refers to them,
  // only in CoUninitialize.
  PropertyStore store;
  ServerLifetime lifetime(GetCurrentThreadId());
  const int exitCode = ServeUntilUnused(store, lifetime);
  EndProcessIfTeardownStalls(exitCode);
  CoUninitialize();
  return exitCode;
}

}  // namespace

int Run(const std::vector<std::wstring>& arguments) {
  const ServerCommand command = ParseCommandLine(arguments);
  switch (command.action) {
    case ServerAction::kServe:
      return Serve();
    case ServerAction::kRegister:
      return Register(command.scope);
    case ServerAction::kUnregister:
      return Unregister(command.scope);
    case ServerAction::kHelp:
      WriteOutput(kUsageText);
      return kSucceeded;
    case ServerAction::kUsageError:
      break;
  }
  WriteError(L"ShareProps: " + command.error + L"\n" + kUsageText);
  return kBadUsage;
}

}  // namespace share_props

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::vector<std::wstring> arguments;
  for (int i = 1; i < __argc; ++i) {
    arguments.emplace_back(__wargv[i]);
  }
  return share_props::Run(arguments);
}
