#include "bench/wine/reference_server.h"

#include <tlhelp32.h>

namespace wine_bench {

using tarvolin::demo::ProvidedProperty;

bool ProvideForThisProcess(tarvolin::demo::SharePropsClient& provider, std::string* problem) {
  for (const ProvidedProperty& property :
       {ProvidedProperty::Text(L"Region", L"eu-west"), ProvidedProperty::Text(L"SubID", L"super"),
        ProvidedProperty::Integer(L"LogStatus", 7)}) {
    const HRESULT set = provider.SetProperty(GetCurrentProcessId(), property);
    if (set != S_OK) {
      *problem = "can't store " + property.Describe() + ": " + tarvolin::demo::HresultText(set);
      return false;
    }
  }
  return true;
}

const std::vector<const LookupCase*>& ServerCases() {
  // Answered from what ProvideForThisProcess stored: no script.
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

bool WaitForProcessEnd(DWORD processId, DWORD timeoutMs) {
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
  if (process == nullptr) {
    return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process (any more)
  }
  const bool ended = WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

}  // namespace wine_bench
