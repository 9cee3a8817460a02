// A DLL image as small as the loader takes: headers for one processor, one section holding a
// return instruction, no imports, no exports, no entry point. Tests write it to a file to hand
// a program a DLL of another architecture than its own, as the platform's loader meets one.
#pragma once

#include <cstdint>
#include <vector>

namespace pe_image {

// machine: an IMAGE_FILE_MACHINE_* value; 64-bit machines (x64, ARM64) get a PE32+ header.
std::vector<unsigned char> MinimalDll(std::uint16_t machine);

}  // namespace pe_image
