// A C++ exception of ARM64 code, thrown through libc++abi and LLVM's libunwind and caught by
// nothing inside the call, stopped by the real frame: the tests the x86_64 build runs.
#include "tests/wine/fault_containment/cxx_exception_tests.h"
