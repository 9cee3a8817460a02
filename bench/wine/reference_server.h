// The reference ShareProps server as the Wine benchmark and soak use it: what it holds for
// this process, what asking it must give, and its process, whose end shows that every
// reference to its objects came back (it exits when the last client lets go).
#pragma once

#include <string>
#include <vector>

#include "bench/wine/component_setting.h"
#include "demo/share_props_client.h"

namespace wine_bench {

// Stores this process's properties: Region "eu-west", SubID "super", LogStatus 7.
bool ProvideForThisProcess(tarvolin::demo::SharePropsClient& provider, std::string* problem);

// A string answer; an empty answer with a string default; "LogStatus" decided by SubID
// "super"; a call the server refuses (an empty name: DISP_E_TYPEMISMATCH).
const std::vector<const LookupCase*>& ServerCases();

// The ShareProps.exe processes running in this prefix.
std::vector<DWORD> ServerProcessIds();

// Whether the process ended within timeoutMs (or was gone already).
bool WaitForProcessEnd(DWORD processId, DWORD timeoutMs);

}  // namespace wine_bench
