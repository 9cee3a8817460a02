/* A minimal host, built as C or C++, as a program or as a DLL of its own: what each import
 * library and the public header must let a host developer link. */
#include <tarvolin/connection_property.h>

static int AskOnce(void) {
  /* The function pointer type must take the declared function as it is. */
  GetConnectionPropertyFunction ask = GetConnectionProperty;
  VARIANT fallback;
  VARIANT value;
  int type;
  VariantInit(&fallback);
  value = ask("SubID", fallback);
  type = value.vt;
  VariantClear(&value);
  return type;
}

#ifdef PROBE_AS_DLL
/* No DllMain here: the runtime's default must be the one linked, never the library's. */
__declspec(dllexport) int Probe(void) { return AskOnce(); }
#else
int main(void) { return AskOnce(); }
#endif
