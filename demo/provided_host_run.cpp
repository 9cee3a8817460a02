#include "demo/provided_host_run.h"

#include "error_text/error_text.h"

namespace tarvolin::demo {

ProvidedHostRun RunHostWithProperties(SharePropsClient& store, const std::wstring& commandLine,
                                      const std::vector<ProvidedProperty>& properties,
                                      DWORD timeoutMs) {
  ProvidedHostRun run;
  HostProcess host;
  if (!host.StartSuspended(commandLine, &run.error)) {
    return run;
  }
  run.hostId = host.Id();
  for (const ProvidedProperty& property : properties) {
    const HRESULT set = store.SetProperty(run.hostId, property);
    if (set != S_OK) {
      run.error = "SetProperty " + property.Describe() + " failed: " + ErrorText(set);
      break;
    }
  }
  if (run.error.empty()) {
    run.host = host.RunToEnd(timeoutMs);
  }
  // A suspended host that wasn't run is ended by HostProcess; its ID may be reused later,
  // so nothing of it stays in the store either way.
  run.cleared = store.ClearProperties(run.hostId);
  return run;
}

std::string TrimmedLine(const std::string& output) {
  std::string line = output;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.pop_back();
  }
  return line;
}

}  // namespace tarvolin::demo
