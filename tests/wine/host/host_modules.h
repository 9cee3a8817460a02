// What the host test program loads: Tarvolin.DLL, as any host would (LoadLibrary, then its
// entry by name or ordinal), and the scripted ShareProps server, the very module that COM
// activates from the prefix's registration.
#pragma once

#include <string>

#include "include/tarvolin/connection_property.h"
#include "lookup/share_props_names.h"
#include "platform_api.h"
#include "tests/support/scripted_component.h"
#include "tests/wine/scripted_server/scripted_server.h"

namespace host {

struct Modules {
  HMODULE tarvolin = nullptr;
  GetConnectionPropertyFunction getConnectionProperty = nullptr;  // found by name
  HMODULE server = nullptr;
  ScriptedServerConfigureFunction configureServer = nullptr;
  ScriptedServerGetCountsFunction serverCounts = nullptr;
};

// Loaded once for the program's life; a member is null where loading failed.
const Modules& LoadedModules();

// A server configuration whose objects come from script, with no faults; the script must
// outlive the configuration's use.
inline ScriptedServerConfiguration ServedBy(scripted::Script& script) {
  ScriptedServerConfiguration configuration{};
  configuration.create = [](void* context, REFIID riid, void** object) {
    return static_cast<scripted::Script*>(context)->Create(riid, object);
  };
  configuration.context = &script;
  return configuration;
}

// The Windows path of a file of the build tree, through the prefix's Z: drive.
std::wstring WindowsPath(const char* path);

}  // namespace host
