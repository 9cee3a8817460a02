/*
 * Recognises a PE image from its leading bytes and maps the Machine value found there to wording
 * for people, a key for scripts or a dist name. The mappings keep no state and treat 0 like any
 * other unknown value, so a caller that wants to say "not a PE image" tests for 0 first.
 * Supporting another processor means touching both text switches, DistFor and DistHasQueryTool
 * together.
 */
#include "tools/query/pe_machine.h"

#include <cstdio>

namespace tarvolin::query {
namespace {

// Little-endian, byte by byte, so bytes needs no alignment. Each byte is widened before its shift,
// which keeps a high top byte out of the sign bit of an int.
std::uint32_t Read32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

std::uint16_t PeMachine(const unsigned char* bytes, std::size_t size) {
  // The DOS header: "MZ", and at 0x3C the offset of the PE signature.
  constexpr std::size_t kNewHeaderOffset = 0x3C;
  // The size test comes first so that an empty or short buffer is never indexed.
  if (size < kNewHeaderOffset + 4 || bytes[0] != 'M' || bytes[1] != 'Z') {
    return 0;
  }
  // The offset comes from the file, so it is compared with size before the subtraction, which
  // would wrap otherwise. Six bytes are the signature and Machine: with size 0x200 the last offset
  // accepted is 0x1FA.
  const std::uint32_t signature = Read32(bytes + kNewHeaderOffset);
  // The signature, then the file header, whose first field is Machine.
  if (signature > size || size - signature < 6) {
    return 0;
  }
  const unsigned char* pe = bytes + signature;
  if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) {
    return 0;
  }
  return static_cast<std::uint16_t>(pe[4] | pe[5] << 8);
}

std::string MachineWords(std::uint16_t machine) {
  switch (machine) {
    case kMachineX86:
      return "32-bit x86";
    case kMachineX64:
      return "64-bit x64";
    case kMachineArm64:
      return "64-bit ARM64";
    default:
      break;
  }
  char text[24];
  std::snprintf(text, sizeof text, "machine 0x%04X", static_cast<unsigned>(machine));
  return text;
}

std::string MachineKey(std::uint16_t machine) {
  switch (machine) {
    case kMachineX86:
      return "x86";
    case kMachineX64:
      return "x64";
    case kMachineArm64:
      return "arm64";
    default:
      break;
  }
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(machine));
  return text;
}

const char* DistFor(std::uint16_t machine) {
  switch (machine) {
    case kMachineX86:
      return "win32";
    case kMachineX64:
      return "win64";
    case kMachineArm64:
      return "winarm64";
    default:
      // Empty rather than null, so callers can append it or test its first character.
      return "";
  }
}

bool DistHasQueryTool(std::uint16_t machine) {
  return machine == kMachineX86 || machine == kMachineX64 || machine == kMachineArm64;
}

}  // namespace tarvolin::query
