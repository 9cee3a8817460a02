// The server's processes as a client sees them, by executable name: for tests that check the
// server's end, or end a server that a dead client left running.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <vector>

#include "share_props_server/share_props_identity.h"

namespace share_props {

inline std::vector<DWORD> RunningServerProcesses() {
  std::vector<DWORD> found;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    return found;
  }
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (CompareStringOrdinal(entry.szExeFile, -1, kExecutableName, -1, TRUE) == CSTR_EQUAL) {
      found.push_back(entry.th32ProcessID);
    }
  }
  CloseHandle(snapshot);
  return found;
}

}  // namespace share_props
