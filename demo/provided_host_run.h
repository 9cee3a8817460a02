// One host run with properties provided for it: the host is created suspended, the
// properties are set for its process ID through the server, the host runs to its end, and
// its properties are cleared again whatever happened.
#pragma once

#include <string>
#include <vector>

#include "demo/host_process.h"
#include "demo/share_props_client.h"

namespace tarvolin::demo {

struct ProvidedHostRun {
  std::string error;  // empty when the host was started, provided for and run
  DWORD hostId = 0;
  HostOutcome host;
  HRESULT cleared = E_FAIL;  // ClearProperties for the host afterwards
};

// store must be connected and stay so for the whole run: the server keeps properties only
// while some client holds an object.
ProvidedHostRun RunHostWithProperties(SharePropsClient& store, const std::wstring& commandLine,
                                      const std::vector<ProvidedProperty>& properties,
                                      DWORD timeoutMs);

// The host's output without its line ends: the one-line answer of tarvolin-query.
std::string TrimmedLine(const std::string& output);

}  // namespace tarvolin::demo
