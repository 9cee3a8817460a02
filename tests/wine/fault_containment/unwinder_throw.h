// The structured exception code with which the Itanium C++ ABI's unwinders on 64-bit Windows
// (GCC's libgcc and LLVM's libunwind, in _Unwind_RaiseException) raise a C++ exception: "GCC"
// with 0x20 before it, a code of no error severity. They raise it with one parameter, their
// exception object; any other code may raise it with anything. Shared by the frame's cases
// and the host's fault table.
#pragma once

#include "platform_api.h"

inline constexpr DWORD UNWINDER_THROW_CODE = 0x20474343;
