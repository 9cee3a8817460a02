// The DLL the arm64 smoke program loads: one export, at a fixed ordinal (smoke_answer.def).
#include <windows.h>

BOOL WINAPI SmokeDllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}

int WINAPI SmokeAnswer(void) { return 42; }
