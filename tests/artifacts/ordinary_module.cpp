// A module built the ordinary way, with the C++ runtime's start-up, its thread machinery and
// an export that can throw. The module check must refuse every one of these, and the release
// gate every rule that GCC's defaults break (release_gate.cmake builds the other variants).
#include <windows.h>
#include <oleauto.h>

#include <stdexcept>

#if defined(TARVOLIN_SHARED_WRITABLE_SECTION)
// Data that every process loading the module shares: one process can change another's. Made
// by the assembler, which both GCC and clang pass section flags to (clang has no "shared").
asm(".section .shared,\"dws\"\n\t.long 1\n\t.text");
#endif
#if defined(TARVOLIN_WRITABLE_CODE_SECTION)
// Code in a section that may also be written.
asm(".section .wxcode,\"wx\"\n\tret\n\t.text");
#endif

#if defined(TARVOLIN_PROCESS_WIDE_HANDLER)
// A handler of every exception in the process, installed at load: as GCC's runtime for x86
// installs a vectored one itself, and ARM64's runtime does not.
static LONG WINAPI EveryException(EXCEPTION_POINTERS*) { return EXCEPTION_CONTINUE_SEARCH; }
#endif

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
#if defined(TARVOLIN_PROCESS_WIDE_HANDLER)
  if (reason == DLL_PROCESS_ATTACH) AddVectoredExceptionHandler(1, EveryException);
#else
  (void)reason;
#endif
  return TRUE;
}

extern "C" __declspec(dllexport) VARIANT GetConnectionProperty(const char* name,
                                                               VARIANT defaultValue) {
  if (name == nullptr) {
    throw std::invalid_argument("no name");
  }
  return defaultValue;
}
