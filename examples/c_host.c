/* A C host: asks for one property of its connection, with a text default, and prints
 * what it was answered. Usage: c-host [PropertyName] */
#include <stdio.h>
#include <tarvolin/connection_property.h>

int main(int argc, char** argv) {
  const char* name = argc > 1 ? argv[1] : "SubID";
  VARIANT fallback;
  VARIANT value;
  VARIANT text;

  /* The library uses COM but leaves initialising it to the host. */
  if (FAILED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED))) {
    fprintf(stderr, "COM could not be initialised\n");
    return 1;
  }

  VariantInit(&fallback);
  fallback.vt = VT_BSTR;
  fallback.bstrVal = SysAllocString(L"(none)");

  /* The answer is ours: a value of the property, or a copy of the fallback. */
  value = GetConnectionProperty(name, fallback);

  VariantInit(&text);
  if (SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR))) {
    printf("%s = %ls (vt %u)\n", name, text.bstrVal, (unsigned)value.vt);
  } else {
    printf("%s: a value of vt %u\n", name, (unsigned)value.vt);
  }

  VariantClear(&text);
  VariantClear(&value);
  /* The fallback stayed ours all along. */
  VariantClear(&fallback);
  CoUninitialize();
  return 0;
}
