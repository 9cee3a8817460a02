// Registration of the server as the class behind the ProgID, for the current user
// (HKEY_CURRENT_USER\Software\Classes) or for the machine (HKEY_LOCAL_MACHINE\Software\Classes).
// What is written:
//   <ProgID>                             (default) = description
//   <ProgID>\CLSID                       (default) = {CLSID}
//   CLSID\{CLSID}                        (default) = description
//   CLSID\{CLSID}\LocalServer32          (default) = "<full path of the server>" (quoted)
//   CLSID\{CLSID}\ProgID                 (default) = <ProgID>
// No AppID, RunAs or launch permissions: COM's defaults apply, so the server runs as, and
// serves, the user whose client started it.
#pragma once

#include <windows.h>

#include <string>

namespace share_props {

enum class RegistryScope { kCurrentUser, kMachine };

// Writes the values above. On failure, removes what it had written and answers the error.
LSTATUS RegisterServer(RegistryScope scope, const std::wstring& serverPath);

// Removes exactly the values above, and each of those keys that is then empty; a key that
// still holds something it didn't write stays. Nothing registered is no failure.
LSTATUS UnregisterServer(RegistryScope scope);

}  // namespace share_props
