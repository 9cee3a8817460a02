#include "host_support.h"

#include <oleauto.h>

static int failed;

void Say(const char* text) {
  DWORD length = 0;
  DWORD written = 0;
  while (text[length] != '\0') {
    ++length;
  }
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, NULL);
}

void SayHex(unsigned long long value) {
  char digits[19] = "0x";
  for (int i = 0; i < 16; ++i) {
    digits[2 + i] = "0123456789abcdef"[(value >> (60 - 4 * i)) & 0xF];
  }
  digits[18] = '\0';
  Say(digits);
}

void Check(BOOL passed, const char* label, const char* what) {
  Say(passed ? "  ok    " : "  FAIL  ");
  Say(label);
  Say(": ");
  Say(what);
  Say("\n");
  if (!passed) {
    ++failed;
  }
}

void CheckRegistersKept(const char* label, unsigned changed) {
  Check(changed == 0, label, "x19-x28, d8-d15, sp and fp survive the call");
  if (changed != 0) {
    Say("        changed (bit i: x(19+i); 10-17: d8-d15; 18: sp or fp): ");
    SayHex(changed);
    Say("\n");
  }
}

void EndHost(const char* program) {
  Say(program);
  Say(failed == 0 ? ": every check passed\n" : ": some checks FAILED\n");
  ExitProcess(failed == 0 ? 0 : 1);
}

BOOL IsText(BSTR text, const WCHAR* expected) {
  if (text == NULL) {
    return FALSE;
  }
  UINT length = 0;
  while (expected[length] != L'\0') {
    ++length;
  }
  if (SysStringLen(text) != length) {
    return FALSE;
  }
  for (UINT i = 0; i < length; ++i) {
    if (text[i] != expected[i]) {
      return FALSE;
    }
  }
  return TRUE;
}
