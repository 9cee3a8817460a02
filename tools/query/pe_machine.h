// Which processor a DLL is built for, read from its PE header: what the tool tells a host
// developer when Windows refuses to load a DLL as of the wrong format, and which dist to take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvolin::query {

// IMAGE_FILE_MACHINE_* values of the processors there are dists for.
inline constexpr std::uint16_t kMachineX86 = 0x014C;
inline constexpr std::uint16_t kMachineX64 = 0x8664;
inline constexpr std::uint16_t kMachineArm64 = 0xAA64;

// The file header's Machine, from the first bytes of a file; 0 when they don't begin a PE
// image (no "MZ", or no "PE\0\0" where its e_lfanew points, within size).
std::uint16_t PeMachine(const unsigned char* bytes, std::size_t size);

// For people: "32-bit x86", "64-bit x64", "64-bit ARM64", or "machine 0x01C4".
std::string MachineWords(std::uint16_t machine);
// For scripts: "x86", "x64", "arm64", or "0x01C4".
std::string MachineKey(std::uint16_t machine);
// The dist built for machine ("win32", "win64", "winarm64"), or "" when there is none.
const char* DistFor(std::uint16_t machine);
// Whether that dist ships tarvolin-query (each of the three does).
bool DistHasQueryTool(std::uint16_t machine);

}  // namespace tarvolin::query
