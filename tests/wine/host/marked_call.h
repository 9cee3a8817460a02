// Calls GetConnectionProperty from assembly, the way a compiler for this processor does, with
// a value of its own in every register the callee must keep, and reports which came back
// changed. The result's address is the caller's choice: x8 on ARM64, the hidden first argument
// on x86 (which the callee must also return in RAX or EAX).
#pragma once

#include <string>

#include "include/tarvolin/connection_property.h"
#include "tests/wine/host/marked_call_bits.h"

// defaultCopy is the callee's to change, as the copy a compiler passes for a VARIANT by value.
// 0 when everything the callee must keep came back as it was; else the bits of
// marked_call_bits.h.
extern "C" unsigned CallLookupMarked(GetConnectionPropertyFunction lookup, const char* name,
                                     VARIANT* defaultCopy, VARIANT* result);

// The registers a CallLookupMarked answer names, as "x19, d8"; empty for 0.
std::string ChangedRegisters(unsigned changed);
