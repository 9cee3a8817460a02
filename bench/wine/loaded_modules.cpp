#include "bench/wine/loaded_modules.h"

#include "tests/wine/host/host_modules.h"

namespace wine_bench {
namespace {

GetConnectionPropertyFunction getConnectionProperty = nullptr;

}  // namespace

bool LoadTarvolin(std::string* problem) {
  const host::Modules& modules = host::LoadedModules();
  getConnectionProperty = modules.getConnectionProperty;
  if (modules.tarvolin == nullptr) {
    *problem = std::string("can't load ") + TARVOLIN_MODULE_PATH;
  } else if (getConnectionProperty == nullptr) {
    *problem = "Tarvolin.DLL exports no GetConnectionProperty";
  }
  return getConnectionProperty != nullptr;
}

VARIANT LibraryLookUp(const char* name, const VARIANT& defaultValue) {
  return getConnectionProperty(name, defaultValue);
}

}  // namespace wine_bench
