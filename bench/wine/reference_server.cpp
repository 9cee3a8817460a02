// ShareProps.exe as the cross-process setting and the soak use it.
#include "bench/wine/component_setting.h"
#include "bench/wine/wine_bench.h"
#include "error_text/error_text.h"
#include "tests/lookup/log_status_table.h"

// After windows.h, which the headers above bring.
#include <tlhelp32.h>

namespace wine_bench {
namespace {

using tarvolin::demo::ProvidedProperty;

constexpr DWORD kServerEndTimeoutMs = 30 * 1000;

// The ShareProps.exe processes running in this prefix.
std::vector<DWORD> ServerProcessIds() {
  std::vector<DWORD> found;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    return found;
  }
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (lstrcmpiW(entry.szExeFile, L"ShareProps.exe") == 0) {
      found.push_back(entry.th32ProcessID);
    }
  }
  CloseHandle(snapshot);
  return found;
}

// Whether the process ended within timeoutMs (or was gone already).
bool WaitForProcessEnd(DWORD processId, DWORD timeoutMs) {
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
  if (process == nullptr) {
    return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process (any more)
  }
  const bool ended = WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

}  // namespace

bool ReferenceServer::Start(std::string* problem) {
  const HRESULT connected = provider_.Connect();
  if (connected != S_OK) {
    *problem = "can't create " + tarvolin::demo::Narrow(tarvolin::kSharePropsProgId) + ": " +
               tarvolin::ErrorText(connected);
    return false;
  }
  servers_ = ServerProcessIds();
  if (servers_.size() != 1) {
    *problem = std::to_string(servers_.size()) + " ShareProps.exe processes, not one";
    return false;
  }
  for (const ProvidedProperty& property :
       {ProvidedProperty::Text(L"Region", L"eu-west"),
        ProvidedProperty::Text(L"SubID", lookup_test::kDecidingSubId),
        ProvidedProperty::Integer(L"LogStatus", 7)}) {
    const HRESULT set = provider_.SetProperty(GetCurrentProcessId(), property);
    if (set != S_OK) {
      *problem = "can't store " + property.Describe() + ": " + tarvolin::ErrorText(set);
      return false;
    }
  }
  return true;
}

bool ReferenceServer::StoreIntact() {
  VARIANT region;
  VariantInit(&region);
  const bool intact = provider_.GetProperty(GetCurrentProcessId(), L"Region", &region) == S_OK &&
                      lookup_cases::IsExpected(region, "VT_BSTR \"eu-west\"");
  VariantClear(&region);
  return intact;
}

double ReferenceServer::LetGo() {
  provider_.ClearProperties(GetCurrentProcessId());
  provider_.Disconnect();
  const double releasedAt = NowMicroseconds();
  if (!WaitForProcessEnd(ProcessId(), kServerEndTimeoutMs)) {
    return -1;
  }
  return (NowMicroseconds() - releasedAt) / 1e6;
}

const char* ReferenceServer::Description() const {
  return "across processes: the reference server ShareProps.exe, main thread in a "
         "single-threaded apartment";
}

const std::vector<const LookupCase*>& ReferenceServer::Cases() const {
  // Answered from what Start stored: no script.
  static const LookupCase kCases[] = {
      {"StringAnswer", "Region", nullptr, true, nullptr, "VT_BSTR \"eu-west\""},
      {"EmptyAnswer", "Missing", "fallback", true, nullptr, "VT_BSTR \"fallback\""},
      {"LogStatusDecided", "LogStatus", nullptr, true, nullptr, "VT_I4 1"},
      {"FailingCall", "", "fallback", true, nullptr, "VT_BSTR \"fallback\""},
  };
  static const std::vector<const LookupCase*> cases = {&kCases[0], &kCases[1], &kCases[2],
                                                       &kCases[3]};
  return cases;
}

bool ReferenceServer::Finish(std::string* problem) {
  if (ServerProcessIds() != servers_) {
    *problem = "the server process changed during the calls";
    return false;
  }
  return true;
}

bool ReferenceServer::Close(std::string* problem) {
  if (LetGo() < 0) {
    *problem = "ShareProps.exe still runs after the last client let go: a reference leaked";
    return false;
  }
  return true;
}

std::unique_ptr<ComponentSetting> MakeCrossProcessSetting(std::string* problem) {
  auto server = std::make_unique<ReferenceServer>();
  if (!server->Start(problem)) {
    return nullptr;
  }
  return server;
}

}  // namespace wine_bench
