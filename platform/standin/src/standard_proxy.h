// What COM hands out for an object of a local server reached by standard marshalling: a
// proxy. Its proxy manager answers IClientSecurity itself, and the object's IDispatch calls go
// on to the object (here on the same thread: the stand-in has no other process).
#pragma once

#include "platform_api.h"

namespace standin {

// A proxy holding object's one reference, or null (and object released) when none can be made.
IDispatch* MakeStandardProxy(IDispatch* object);

// The code of the proxy manager's QueryInterface, the first entry of its interface table.
const void* ProxyManagerCode();

}  // namespace standin
