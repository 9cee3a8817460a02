// What a host is answered across processes, in the four behaviours that the demo shows and
// the cross-process test checks: a string provided for the host; a property it lacks, which
// gives its default; "LogStatus" with the deciding SubID, which gives 1 over both the stored
// value and the default; and with another SubID, which gives the stored value. One list, so
// that both always show the same.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "demo/share_props_client.h"

namespace tarvolin::demo {

struct HostCase {
  const char* title;
  std::vector<ProvidedProperty> provided;  // for the host's process ID
  std::wstring asked;
  std::vector<std::wstring> defaultArguments;  // tarvolin-query's --default-*
  const char* defaultShown;                    // that default as the host shows it
  const char* expected;                        // tarvolin-query's line
};

// decidingSubId: the SubID that decides "LogStatus". The demo passes the library's own; a test
// passes the value it states itself.
std::vector<HostCase> HostCases(const std::wstring& decidingSubId);

// The host's command line for the case: the program quoted, the default, the name asked.
std::wstring HostCommandLine(const std::wstring& hostPath, const HostCase& hostCase);

}  // namespace tarvolin::demo
