/* What a host writes with the public header, compiled as C and as C++ at each language level
 * and in each compiler mode by check_header.py. The two .inc files are the header's own
 * examples, taken from its comments as they stand there, so that what it shows compiles. */
#include <tarvolin/connection_property.h>

/* The header's call example (its "..." line, the host's own use, left out). */
static void CallingExample(void) {
#include "calling_example.inc"
}

/* The header's run-time loading example: it takes the function from module into lookup. */
static GetConnectionPropertyFunction LoadingExample(HMODULE module) {
#include "loading_example.inc"
  return lookup;
}

/* The loading example's type is the declared function's own: it takes it without a cast. */
static GetConnectionPropertyFunction Declared(void) { return GetConnectionProperty; }

#if defined(__cplusplus) && __cplusplus >= 201103L
static_assert(noexcept(GetConnectionProperty(nullptr, VARIANT())),
              "the declaration is noexcept wherever the language has it");
#endif

int HeaderUse(HMODULE module);
int HeaderUse(HMODULE module) {
  CallingExample();
  return LoadingExample(module) == Declared();
}
