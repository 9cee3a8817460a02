// wine.contained_call's C++ exception tests alone, for the control: linked with
// unframed_call.cpp in place of the real frame, they must fail.
#include "tests/wine/fault_containment/cxx_exception_tests.h"
