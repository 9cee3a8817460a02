// The arm64 lane's smoke program, built without a C runtime (Debian has none for
// aarch64-w64-mingw32): it proves that the guest's Wine arm64 loads an aarch64 program, fills
// its imports, and loads a DLL of ours whose export is found by name and by ordinal alike.
// TARVOLIN_SMOKE=fail looks up an ordinal the DLL lacks (the check fails, exit 1);
// TARVOLIN_SMOKE=crash writes through a null pointer (the process dies of the fault).
#include <windows.h>

// smoke_answer.def: SmokeAnswer at ordinal 7, no export at 8.
enum { kAnswerOrdinal = 7, kAbsentOrdinal = 8, kAnswer = 42 };

typedef int(WINAPI* AnswerFunction)(void);

static void Say(const char* text) {
  DWORD length = 0;
  DWORD written = 0;
  while (text[length] != '\0') {
    ++length;
  }
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, NULL);
}

static int Fail(const char* why) {
  Say("winarm64 smoke: FAILED: ");
  Say(why);
  Say("\n");
  return 1;
}

static BOOL ModeIs(const char* mode) {
  char value[16];
  DWORD length = GetEnvironmentVariableA("TARVOLIN_SMOKE", value, sizeof value);
  if (length == 0 || length >= sizeof value) {
    return FALSE;
  }
  for (DWORD i = 0; i <= length; ++i) {
    if (value[i] != mode[i]) {
      return FALSE;
    }
  }
  return TRUE;
}

static int Check(void) {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == NULL) {
    return Fail("no KERNEL32 in the process");
  }
  // The loader filled the import table: the address it put there is the one found by name.
  if ((void*)GetProcAddress(kernel, "GetModuleHandleW") != (void*)&GetModuleHandleW) {
    return Fail("KERNEL32's GetModuleHandleW by name is not the imported one");
  }
  HMODULE dll = LoadLibraryW(L"smoke_answer.dll");
  if (dll == NULL) {
    return Fail("smoke_answer.dll did not load");
  }
  FARPROC by_name = GetProcAddress(dll, "SmokeAnswer");
  WORD ordinal = ModeIs("fail") ? kAbsentOrdinal : kAnswerOrdinal;
  FARPROC by_ordinal = GetProcAddress(dll, MAKEINTRESOURCEA(ordinal));
  if (by_name == NULL || by_ordinal == NULL) {
    return Fail("SmokeAnswer is missing by name or by ordinal");
  }
  if ((void*)by_name != (void*)by_ordinal) {
    return Fail("SmokeAnswer by name and by ordinal differ");
  }
  if (((AnswerFunction)(void*)by_name)() != kAnswer) {
    return Fail("SmokeAnswer gave a wrong answer");
  }
  if (ModeIs("crash")) {
    *(volatile int*)(ULONG_PTR)0 = kAnswer;
  }
  Say("winarm64 smoke: ok\n");
  return 0;
}

void WINAPI SmokeMain(void) { ExitProcess((UINT)Check()); }
