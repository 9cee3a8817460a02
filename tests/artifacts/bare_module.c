// An ARM64 module with no runtime, no absolute address and no exception handler: what the
// ordinary module, which links the runtime, can't be on ARM64.
// - The release gate's BA2009 must refuse it: lld makes every ARM64 image DYNAMIC_BASE with its
//   relocations (it drops --disable-dynamicbase for ARM64 and refuses --disable-reloc-section),
//   so an image with nothing to relocate is the one ARM64 image the loader can't move. A module
//   with a runtime always has something (the runtime's tables of pointers).
// - The frame check must find no structured exception frame in it: a module with the C++
//   runtime has frames with the runtime's handler, which the check reads as frames that are
//   not ours, for other reasons.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}

__declspec(dllexport) VARIANT GetConnectionProperty(const char* name, VARIANT defaultValue) {
  (void)name;
  return defaultValue;
}
