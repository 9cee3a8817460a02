// A module built the ordinary way where no C runtime exists to link (ARM64 here): clang and lld
// with their defaults and -nostdlib, no more. It has no Control Flow Guard, no stack cookie, no
// load configuration, no PDB, and it imports from USER32. The release gate must refuse each
// (release_gate.cmake builds the variants that break the other rules).
#include <windows.h>
#include <oleauto.h>

#if defined(TARVOLIN_SHARED_WRITABLE_SECTION)
// Data that every process loading the module shares: one process can change another's.
asm(".section .shared,\"dws\"\n\t.word 1\n\t.text");
#endif
#if defined(TARVOLIN_WRITABLE_CODE_SECTION)
// Code in a section that may also be written.
asm(".section .wxcode,\"wx\"\n\tret\n\t.text");
#endif

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}

#if !defined(TARVOLIN_NO_RELOCATIONS)
// An address in its data, as any module has: the image carries a relocation for it.
void* entryAddress = (void*)DllMain;
#endif

__declspec(dllexport) VARIANT GetConnectionProperty(const char* name, VARIANT defaultValue) {
  if (name == NULL) {
    MessageBeep(MB_OK);
  }
  return defaultValue;
}
