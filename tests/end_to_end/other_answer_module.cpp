// A module with Tarvolin.DLL's entry that answers otherwise than the library: VT_I4 99 for
// every name. tarvolin-query --explain must notice that the module disagrees with it.
#include "platform_api.h"

extern "C" __declspec(dllexport) VARIANT __cdecl GetConnectionProperty(const char*, VARIANT) {
  VARIANT answer;
  VariantInit(&answer);
  answer.vt = VT_I4;
  answer.lVal = 99;
  return answer;
}
