// The module keeps no state: load and unload, process and thread, need no work.
#include "platform_api.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
