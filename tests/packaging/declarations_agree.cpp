// The library's own declaration and the hosts' header must describe one function: the same
// parameters, calling convention and noexcept. Compiling both together
// in one unit turns any drift into a "conflicting declaration" error.
#include "lookup/connection_property.h"
#define TARVOLIN_API
#include <tarvolin/connection_property.h>
