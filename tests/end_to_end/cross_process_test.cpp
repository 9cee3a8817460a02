// Tarvolin.DLL across processes: this program provides properties through the ShareProps
// server for another process's ID, and that process (tarvolin-query, a host that loads the
// DLL) is answered through the server. Run under Wine with the server registered.
//
//   end_to_end_test HOST_PATH
//
// Exit code 0 when every check passed, 1 when one failed, 2 when the test can't run.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <string>
#include <vector>

#include "demo/host_cases.h"
#include "demo/host_process.h"
#include "demo/provided_host_run.h"
#include "demo/share_props_client.h"
#include "error_text/error_text.h"
#include "tests/lookup/log_status_table.h"

namespace tarvolin::demo {
namespace {

constexpr DWORD kHostTimeoutMs = 60 * 1000;

// The demo's cases, and one of the test's own.
std::vector<HostCase> Cases() {
  std::vector<HostCase> cases = HostCases(lookup_test::kDecidingSubId);
  cases.push_back({"LogStatus, another SubID and none stored: the default",
                   {ProvidedProperty::Text(L"SubID", L"Super")},
                   L"LogStatus",
                   {L"--default-int", L"5"},
                   "VT_I4 5",
                   "VT_I4 5"});
  return cases;
}

// Properties under process IDs other than the host's: a library that asked with the wrong
// ID (this provider's, its host's parent, or none at all) would be answered these.
std::vector<DWORD> DecoyProcessIds() { return {GetCurrentProcessId(), 0}; }

std::vector<ProvidedProperty> Decoys() {
  using P = ProvidedProperty;
  return {P::Text(L"Region", L"wrong process"), P::Integer(L"Gateway", 13),
          P::Text(L"SubID", lookup_test::kDecidingSubId), P::Integer(L"LogStatus", 9)};
}

int failures = 0;

void Report(bool passed, const std::string& what) {
  std::printf("%s %s\n", passed ? "ok  " : "FAIL", what.c_str());
  std::fflush(stdout);
  failures += passed ? 0 : 1;
}

// Nothing of the host is left in the store once its run is over.
bool HostPropertiesGone(SharePropsClient& store, DWORD hostId, const HostCase& testCase,
                        std::string* left) {
  for (const ProvidedProperty& property : testCase.provided) {
    VARIANT value;
    VariantInit(&value);
    const HRESULT asked = store.GetProperty(hostId, property.name, &value);
    const bool gone = asked == S_OK && value.vt == VT_EMPTY;
    VariantClear(&value);
    if (!gone) {
      *left = Narrow(property.name);
      return false;
    }
  }
  return true;
}

void RunCase(SharePropsClient& store, const std::wstring& hostPath, const HostCase& testCase) {
  const ProvidedHostRun run = RunHostWithProperties(store, HostCommandLine(hostPath, testCase),
                                                    testCase.provided, kHostTimeoutMs);
  if (!run.error.empty()) {
    Report(false, std::string(testCase.title) + ": " + run.error);
    return;
  }
  const std::string answer = TrimmedLine(run.host.output);
  const bool answered = run.host.finished && run.host.exitCode == 0;
  Report(answered && answer == testCase.expected,
         std::string(testCase.title) + ": " + answer +
             (answered ? "" : " (host ended with " + std::to_string(run.host.exitCode) + ")") +
             (answer == testCase.expected ? "" : ", expected " + std::string(testCase.expected)));
  std::string left;
  Report(run.cleared == S_OK && HostPropertiesGone(store, run.hostId, testCase, &left),
         std::string("  and its properties are cleared afterwards") +
             (run.cleared == S_OK ? "" : ": ClearProperties gave " + ErrorText(run.cleared)) +
             (left.empty() ? "" : ": " + left + " is still there"));
}

int Run(const std::wstring& hostPath) {
  SharePropsClient store;
  const HRESULT connected = store.Connect();
  if (connected != S_OK) {
    std::fprintf(stderr, "can't create %s: %s\n", Narrow(kSharePropsProgId).c_str(),
                 ErrorText(connected).c_str());
    return 2;
  }
  for (const DWORD decoyId : DecoyProcessIds()) {
    for (const ProvidedProperty& decoy : Decoys()) {
      if (store.SetProperty(decoyId, decoy) != S_OK) {
        std::fprintf(stderr, "can't provide the decoy %s\n", decoy.Describe().c_str());
        return 2;
      }
    }
  }
  for (const HostCase& testCase : Cases()) {
    RunCase(store, hostPath, testCase);
  }
  for (const DWORD decoyId : DecoyProcessIds()) {
    store.ClearProperties(decoyId);
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace tarvolin::demo

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: end_to_end_test HOST_PATH\n");
    return 2;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    std::fprintf(stderr, "COM initialisation failed\n");
    return 2;
  }
  const int exitCode = tarvolin::demo::Run(argv[1]);
  CoUninitialize();
  return exitCode;
}
