/*
 * Builds the table of lookups to try on a host, and the command line that makes a host perform one
 * of them. The caller provides each row's properties before the host runs, then compares its
 * output with the row's expected text.
 */
#include "demo/host_cases.h"

#include "demo/host_process.h"

namespace tarvolin::demo {

std::vector<HostCase> HostCases(const std::wstring& decidingSubId) {
  using P = ProvidedProperty;
  // In the LogStatus rows the stored 7, the default 5 and the decided 1 all differ, so the answer
  // shows which source it came from.
  return {
      {"a string property",
       {P::Text(L"Region", L"eu-west")},
       L"Region",
       {L"--default-str", L"unknown"},
       "VT_BSTR \"unknown\"",
       "VT_BSTR \"eu-west\""},
      // The store compares names exactly, as the library does.
      {"a property the host lacks",
       {P::Text(L"gateway", L"lower case")},
       L"Gateway",
       {L"--default-int", L"42"},
       "VT_I4 42",
       "VT_I4 42"},
      {"LogStatus, the deciding SubID",
       {P::Text(L"SubID", decidingSubId), P::Integer(L"LogStatus", 7)},
       L"LogStatus",
       {L"--default-int", L"5"},
       "VT_I4 5",
       "VT_I4 1"},
      {"LogStatus, another SubID",
       {P::Text(L"SubID", L"Super"), P::Integer(L"LogStatus", 7)},
       L"LogStatus",
       {L"--default-int", L"5"},
       "VT_I4 5",
       "VT_I4 7"},
  };
}

std::wstring HostCommandLine(const std::wstring& hostPath, const HostCase& hostCase) {
  std::wstring line = QuoteArgument(hostPath);
  for (const std::wstring& argument : hostCase.defaultArguments) {
    line += L" " + QuoteArgument(argument);
  }
  return line + L" " + QuoteArgument(hostCase.asked);
}

}  // namespace tarvolin::demo
