// Tarvolin.DLL as the Wine benchmarks load it, as a host would: LoadLibrary, then its entry by
// name (tests/wine/host/host_modules.h loads it, and the scripted server with it).
#pragma once

#include <string>

#include "platform_api.h"

namespace wine_bench {

// Finds the loaded entry; false with a message when the DLL or its entry is missing.
bool LoadTarvolin(std::string* problem);

// The loaded entry in the shape of the bare sequence (bare::LookUp). LoadTarvolin first.
VARIANT LibraryLookUp(const char* name, const VARIANT& defaultValue);

}  // namespace wine_bench
