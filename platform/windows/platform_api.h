// The one include through which the library reaches the platform. Windows builds take the
// platform's own headers; the native build puts its stand-in header of the same name first
// on the include path instead.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

// Wide literals: 16-bit wchar_t here, char16_t in the stand-in.
#define WIDE(text) L"" text
