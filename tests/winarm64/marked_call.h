// Calls GetConnectionProperty the way a compiler does on ARM64 (name in x0, the default's
// copy by reference in x1, the result's address in x8), with known values in every register
// the callee must keep, and reports which of them came back changed.
#pragma once

#include <windows.h>
#include <oleauto.h>

typedef VARIANT(__cdecl* GetConnectionPropertyFunction)(const char* name, VARIANT defaultValue);

// defaultCopy is the callee's to change, as the copy a compiler passes for a VARIANT by value.
// 0 when every callee-saved register survived the call; else bit i for x(19+i), bits 10-17
// for d8-d15, bit 18 for sp or fp.
unsigned CallLookupMarked(GetConnectionPropertyFunction lookup, const char* name,
                          VARIANT* defaultCopy, VARIANT* result);
