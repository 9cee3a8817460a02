// What the arm64 lane's hosts share: output through WriteFile (there is no C runtime), one
// line per check, and a count of the failed ones for the exit code.
#pragma once

#include <windows.h>

void Say(const char* text);
void SayHex(unsigned long long value);

// Prints "  ok    <label>: <what>" or "  FAIL  <label>: <what>" and counts a failure.
void Check(BOOL passed, const char* label, const char* what);
// The check of a CallLookupMarked answer (marked_call.h): the changed registers are printed.
void CheckRegistersKept(const char* label, unsigned changed);

// Ends the program: the exit code is 1 when a check failed, else 0.
__declspec(noreturn) void EndHost(const char* program);

// True when text is a BSTR holding exactly the characters of expected.
BOOL IsText(BSTR text, const WCHAR* expected);
