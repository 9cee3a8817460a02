// An ARM64 module with the right exports whose GetConnectionProperty returns a 16-byte value,
// which travels in x0 and x1: a host that passes a VARIANT's place in x8 would never see it
// written. The module check must see this for what it is.
#include <windows.h>

typedef struct {
  unsigned long long low;
  unsigned long long high;
} SixteenBytes;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}

SixteenBytes GetConnectionProperty(const char* name) {
  SixteenBytes value = {(unsigned long long)name, 0};
  return value;
}
