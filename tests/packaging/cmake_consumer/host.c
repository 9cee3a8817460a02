/* The consumer's host: asks for one property with a text default. In a prefix without
 * ShareProps the answer must be a copy of that default; prints it and exits 0 if so. */
#include <stdio.h>
#include <wchar.h>
#include <tarvolin/connection_property.h>

int main(void) {
  VARIANT fallback;
  VARIANT value;
  int ok;

  if (FAILED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED))) {
    fprintf(stderr, "COM could not be initialised\n");
    return 1;
  }
  VariantInit(&fallback);
  fallback.vt = VT_BSTR;
  fallback.bstrVal = SysAllocString(L"(none)");

  value = GetConnectionProperty("SubID", fallback);
  ok = value.vt == VT_BSTR && value.bstrVal != fallback.bstrVal &&
       wcscmp(value.bstrVal, fallback.bstrVal) == 0;
  printf("SubID = %ls (vt %u): %s\n", value.vt == VT_BSTR ? value.bstrVal : L"?",
         (unsigned)value.vt, ok ? "a copy of the default" : "NOT a copy of the default");

  VariantClear(&value);
  VariantClear(&fallback);
  CoUninitialize();
  return ok ? 0 : 1;
}
