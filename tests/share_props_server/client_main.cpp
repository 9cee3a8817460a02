// share_props_client_test: a COM client of the ShareProps server, run under Wine.
//
//   share_props_client_test contract               the members, through one object
//   share_props_client_test server-process         one server for all clients, and its end
//   share_props_client_test second-client PID      (run by server-process)
//   share_props_client_test user-registration SERVER_PATH
//   share_props_client_test machine-unregistration SERVER_PATH
//
// Exit code 0 when every check passed, 1 when any failed, 2 for a bad command line.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "client_checks.h"
#include "error_text/error_text.h"
#include "test_report.h"

namespace share_props_test {
namespace {

void RunContract() {
  HRESULT created = E_FAIL;
  IDispatch* store = CreateStore(&created);
  if (!Check(store != nullptr,
             "the object is created by ProgID: " + tarvolin::ErrorText(created))) {
    return;
  }
  CheckRoundTrips(store);
  CheckProcessIdForms(store);
  CheckArgumentsByReference(store);
  CheckMemberNames(store);
  CheckRefusedCalls(store);
  store->Release();
}

std::wstring OwnPath() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::wstring(path, length);
}

int Usage() {
  std::fprintf(stderr,
               "usage: share_props_client_test contract | server-process | second-client PID\n"
               "       | user-registration SERVER_PATH | machine-unregistration SERVER_PATH\n");
  return 2;
}

}  // namespace
}  // namespace share_props_test

int wmain(int argc, wchar_t** argv) {
  using namespace share_props_test;
  if (argc < 2) {
    return Usage();
  }
  const std::wstring mode = argv[1];
  const bool needsArgument =
      mode == L"second-client" || mode == L"user-registration" || mode == L"machine-unregistration";
  if (needsArgument != (argc == 3) || argc > 3) {
    return Usage();
  }
  // An apartment-threaded client, as a host's UI thread would be.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    std::fprintf(stderr, "COM can't start\n");
    return 1;
  }
  int exitCode = 0;
  if (mode == L"contract") {
    RunContract();
  } else if (mode == L"server-process") {
    CheckServerProcess(OwnPath());
  } else if (mode == L"second-client") {
    exitCode = RunSecondClient(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
  } else if (mode == L"user-registration") {
    CheckUserRegistration(argv[2]);
  } else if (mode == L"machine-unregistration") {
    CheckMachineUnregistration(argv[2]);
  } else {
    exitCode = Usage();
  }
  CoUninitialize();
  if (exitCode != 0) {
    return exitCode;
  }
  std::printf("%d failed checks\n", FailureCount());
  return FailureCount() == 0 ? 0 : 1;
}
