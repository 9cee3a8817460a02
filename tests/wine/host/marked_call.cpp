#include "tests/wine/host/marked_call.h"

#include <vector>

namespace {

// The callee-saved registers in the order of their bits, as the assembly marks them.
#if defined(__aarch64__)
const std::vector<const char*> kGeneral = {"x19", "x20", "x21", "x22", "x23",
                                           "x24", "x25", "x26", "x27", "x28"};
const std::vector<const char*> kFloatingPoint = {"d8",  "d9",  "d10", "d11",
                                                 "d12", "d13", "d14", "d15"};
#elif defined(__x86_64__)
const std::vector<const char*> kGeneral = {"rbx", "rsi", "rdi", "r12", "r13", "r14", "r15"};
const std::vector<const char*> kFloatingPoint = {"xmm6",  "xmm7",  "xmm8",  "xmm9",  "xmm10",
                                                 "xmm11", "xmm12", "xmm13", "xmm14", "xmm15"};
#else
// 32-bit code keeps no vector register for its caller; the x87 controls are checked apart.
const std::vector<const char*> kGeneral = {"ebx", "esi", "edi"};
const std::vector<const char*> kFloatingPoint;
#endif

void Name(std::string& names, const char* name) {
  names += names.empty() ? "" : ", ";
  names += name;
}

}  // namespace

std::string ChangedRegisters(unsigned changed) {
  std::string names;
  for (unsigned i = 0; i < kGeneral.size(); ++i) {
    if (changed & (1u << i)) {
      Name(names, kGeneral[i]);
    }
  }
  for (unsigned i = 0; i < kFloatingPoint.size(); ++i) {
    if (changed & (1u << (MARKED_FLOATING_POINT_BIT + i))) {
      Name(names, kFloatingPoint[i]);
    }
  }
  if (changed & (1u << MARKED_STACK_BIT)) {
    Name(names, "the stack pointer");
  }
  if (changed & (1u << MARKED_RESULT_ADDRESS_BIT)) {
    Name(names, "the result's address in the return register");
  }
  return names;
}
