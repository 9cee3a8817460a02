// A module built the ordinary way, with the C++ runtime's start-up, its thread machinery and
// an export that can throw. The module check must refuse every one of these, and the release
// gate every rule that GCC's defaults break (release_gate.cmake builds the other variants).
#include <windows.h>
#include <oleauto.h>

#include <stdexcept>

#if defined(TARVOLIN_SHARED_WRITABLE_SECTION)
// Data that every process loading the module shares: one process can change another's.
__attribute__((section(".shared"), shared)) int sharedCounter = 1;
#endif
#if defined(TARVOLIN_WRITABLE_CODE_SECTION)
// Code in a section that may also be written.
asm(".section .wxcode,\"wx\"\n\tret\n\t.text");
#endif

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

extern "C" __declspec(dllexport) VARIANT
    GetConnectionProperty(const char* name, VARIANT defaultValue) {
  if (name == nullptr) {
    throw std::invalid_argument("no name");
  }
  return defaultValue;
}
