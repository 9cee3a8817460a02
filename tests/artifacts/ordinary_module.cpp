// A module built the ordinary way, with the C++ runtime's start-up, its thread machinery and
// an export that can throw. The module check must refuse every one of these.
#include <windows.h>
#include <oleauto.h>

#include <stdexcept>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

extern "C" __declspec(dllexport) VARIANT
    GetConnectionProperty(const char* name, VARIANT defaultValue) {
  if (name == nullptr) {
    throw std::invalid_argument("no name");
  }
  return defaultValue;
}
