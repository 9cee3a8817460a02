/* A module with the right exports but a stdcall entry, which pops its arguments. */
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  (void)module;
  (void)reason;
  (void)reserved;
  CoTaskMemFree(NULL);
  return TRUE;
}

VARIANT WINAPI GetConnectionProperty(const char* name, VARIANT defaultValue) {
  (void)name;
  VARIANT copy;
  VariantInit(&copy);
  VariantCopy(&copy, &defaultValue);
  return copy;
}
