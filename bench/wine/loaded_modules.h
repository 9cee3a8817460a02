// What the Wine benchmarks load at run time, as a host would: Tarvolin.DLL (LoadLibrary, then
// its entry by name), and for the in-process runs the scripted ShareProps server, the very
// module COM activates from the prefix's registration, so that both share one configuration.
#pragma once

#include <string>

#include "include/tarvolin/connection_property.h"
#include "platform_api.h"
#include "tests/wine/scripted_server/scripted_server.h"

namespace wine_bench {

// Loads Tarvolin.DLL from the build tree; false with a message when it or its entry is missing.
bool LoadTarvolin(std::string* problem);

// The loaded entry in the shape of the bare sequence (bare::LookUp). LoadTarvolin first.
VARIANT LibraryLookUp(const char* name, const VARIANT& defaultValue);

// Loads the in-process server registered for "Vornalix.ShareProps" and answers its
// configuration entry; null with a message when the ProgID leads elsewhere.
ScriptedServerConfigureFunction LoadScriptedServer(std::string* problem);

// The Windows path of a file of the build tree, through the prefix's Z: drive.
std::wstring WindowsPath(const char* path);

}  // namespace wine_bench
