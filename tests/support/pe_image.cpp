#include "tests/support/pe_image.h"

namespace pe_image {
namespace {

constexpr std::uint32_t kHeadersSize = 0x200;  // one file alignment
constexpr std::uint32_t kSectionRva = 0x1000;  // one section alignment
constexpr std::uint32_t kSectionSize = 0x200;

class Writer {
 public:
  explicit Writer(std::vector<unsigned char>& bytes) : bytes_(bytes) {}
  void At(std::size_t offset) { at_ = offset; }
  void U8(std::uint8_t value) { bytes_[at_++] = value; }
  void U16(std::uint16_t value) {
    U8(static_cast<std::uint8_t>(value));
    U8(static_cast<std::uint8_t>(value >> 8));
  }
  void U32(std::uint32_t value) {
    U16(static_cast<std::uint16_t>(value));
    U16(static_cast<std::uint16_t>(value >> 16));
  }
  void U64(std::uint64_t value) {
    U32(static_cast<std::uint32_t>(value));
    U32(static_cast<std::uint32_t>(value >> 32));
  }
  std::size_t Offset() const { return at_; }

 private:
  std::vector<unsigned char>& bytes_;
  std::size_t at_ = 0;
};

}  // namespace

std::vector<unsigned char> MinimalDll(std::uint16_t machine) {
  const bool wide = machine == 0x8664 || machine == 0xAA64;
  std::vector<unsigned char> bytes(kHeadersSize + kSectionSize, 0);
  Writer out(bytes);
  // DOS header: "MZ", and the PE header's offset at 0x3C.
  out.U16(0x5A4D);
  out.At(0x3C);
  out.U32(0x40);
  out.At(0x40);
  out.U32(0x00004550);  // "PE\0\0"
  // File header.
  const std::uint16_t optionalSize = wide ? 240 : 224;
  out.U16(machine);
  out.U16(1);  // sections
  out.U32(0);  // time stamp
  out.U32(0);  // symbol table
  out.U32(0);  // symbols
  out.U16(optionalSize);
  // Executable, a DLL; large-address-aware where wide, 32-bit machine where not.
  out.U16(static_cast<std::uint16_t>(0x2002 | (wide ? 0x0020 : 0x0100)));
  // Optional header.
  const std::size_t optional = out.Offset();
  out.U16(wide ? 0x020B : 0x010B);
  out.U8(14);  // linker version
  out.U8(0);
  out.U32(kSectionSize);  // code size
  out.U32(0);             // initialised data
  out.U32(0);             // uninitialised data
  out.U32(0);             // entry point: none
  out.U32(kSectionRva);   // base of code
  if (wide) {
    out.U64(0x180000000ull);
  } else {
    out.U32(0);  // base of data
    out.U32(0x10000000u);
  }
  out.U32(0x1000);  // section alignment
  out.U32(0x200);   // file alignment
  out.U16(6);       // operating system version 6.0
  out.U16(0);
  out.U16(0);  // image version
  out.U16(0);
  out.U16(6);  // subsystem version 6.0
  out.U16(0);
  out.U32(0);                           // Win32 version value
  out.U32(kSectionRva + 0x1000);        // image size
  out.U32(kHeadersSize);                // headers size
  out.U32(0);                           // checksum
  out.U16(3);                           // console subsystem
  out.U16(0x0100 | (wide ? 0x20 : 0));  // NX compatible; high-entropy VA where wide
  if (wide) {
    out.U64(0x100000);  // stack reserve, commit, heap reserve, commit
    out.U64(0x1000);
    out.U64(0x100000);
    out.U64(0x1000);
  } else {
    out.U32(0x100000);
    out.U32(0x1000);
    out.U32(0x100000);
    out.U32(0x1000);
  }
  out.U32(0);   // loader flags
  out.U32(16);  // data directories, all empty
  // The section header, after the optional header.
  out.At(optional + optionalSize);
  for (const char c : {'.', 't', 'e', 'x', 't', '\0', '\0', '\0'}) {
    out.U8(static_cast<std::uint8_t>(c));
  }
  out.U32(1);  // virtual size
  out.U32(kSectionRva);
  out.U32(kSectionSize);  // raw size
  out.U32(kHeadersSize);  // raw offset
  out.U32(0);             // relocations
  out.U32(0);             // line numbers
  out.U16(0);
  out.U16(0);
  out.U32(0x60000020);  // code, executable, readable
  // The code: a return (x86: C3; ARM64: RET, D65F03C0).
  out.At(kHeadersSize);
  if (machine == 0xAA64) {
    out.U32(0xD65F03C0);
  } else {
    out.U8(0xC3);
  }
  return bytes;
}

}  // namespace pe_image
