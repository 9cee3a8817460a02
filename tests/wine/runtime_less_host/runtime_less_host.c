// A host with no C runtime at all: no CRT start-up, no C or C++ runtime linked, only its own
// entry and the system's DLLs (which under Wine bring Wine's msvcrt). Tarvolin.DLL must load,
// answer and leave without bringing any runtime into the process that wasn't there. The ShareProps
// registered in the prefix is the scripted server, unconfigured: its factory refuses, so the answer
// is the default.
#include <windows.h>
#include <oleauto.h>

#include "include/tarvolin/connection_property.h"

static int failures;

static void Say(const char* text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, (DWORD)lstrlenA(text), &written, NULL);
}

static void Expect(BOOL holds, const char* what) {
  Say(holds ? "ok    " : "FAIL  ");
  Say(what);
  Say("\n");
  failures += holds ? 0 : 1;
}

// The C and C++ runtimes a module could bring: bit i is set while kRuntimes[i] is loaded.
static const char* const kRuntimes[] = {
    "msvcrt.dll",         "ucrtbase.dll",       "libc++.dll",     "libunwind.dll",
    "libgcc_s_seh-1.dll", "libgcc_s_dw2-1.dll", "libstdc++-6.dll"};

static unsigned LoadedRuntimes(void) {
  unsigned loaded = 0;
  for (unsigned i = 0; i < sizeof kRuntimes / sizeof kRuntimes[0]; ++i) {
    loaded |= GetModuleHandleA(kRuntimes[i]) != NULL ? 1u << i : 0;
  }
  return loaded;
}

// The build tree's path as the prefix's Z: drive shows it.
static void WindowsPath(const char* path, char* windows, unsigned size) {
  unsigned at = 0;
  windows[at++] = 'Z';
  windows[at++] = ':';
  for (; *path != '\0' && at + 1 < size; ++path) {
    windows[at++] = *path == '/' ? '\\' : *path;
  }
  windows[at] = '\0';
}

// The default entry of a console program, which no C runtime wraps here.
void mainCRTStartup(void) {
  Expect(SUCCEEDED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED)), "COM is initialised");
  const unsigned runtimesBefore = LoadedRuntimes();

  char path[MAX_PATH];
  WindowsPath(TARVOLIN_MODULE_PATH, path, sizeof path);
  HMODULE module = LoadLibraryA(path);
  FARPROC entry = module != NULL ? GetProcAddress(module, "GetConnectionProperty") : NULL;
  Expect(entry != NULL, "Tarvolin.DLL loads and exports GetConnectionProperty");
  if (entry != NULL) {
    GetConnectionPropertyFunction lookup = (GetConnectionPropertyFunction)(void (*)(void))entry;
    VARIANT fallback;
    VariantInit(&fallback);
    fallback.vt = VT_I4;
    fallback.lVal = 7;
    VARIANT value = lookup("Region", fallback);
    Expect(value.vt == VT_I4 && value.lVal == 7, "a refused component gives the default, VT_I4 7");
    VariantClear(&value);
  }
  const unsigned brought = LoadedRuntimes() & ~runtimesBefore;
  for (unsigned i = 0; i < sizeof kRuntimes / sizeof kRuntimes[0]; ++i) {
    if (brought & (1u << i)) {
      Say("      brought: ");
      Say(kRuntimes[i]);
      Say("\n");
    }
  }
  Expect(brought == 0, "Tarvolin.DLL brought no C or C++ runtime with it");
  Expect(module != NULL && FreeLibrary(module), "Tarvolin.DLL unloads");
  CoUninitialize();
  Say(failures == 0 ? "runtime_less_host: every check passed\n"
                    : "runtime_less_host: some checks FAILED\n");
  ExitProcess(failures == 0 ? 0 : 1);
}
