// The stand-in's COM runtime is this library, and of its objects only the proxy manager
// (standard_proxy.cpp) is ever handed to a caller: its code is what counts as COM's own. The
// objects that tests write are not, wherever they are linked.
#include "platform/com_runtime_code.h"

#include "standard_proxy.h"

namespace tarvolin {

bool IsComRuntimeCode(const void* code) noexcept {
  return code != nullptr && code == standin::ProxyManagerCode();
}

}  // namespace tarvolin
