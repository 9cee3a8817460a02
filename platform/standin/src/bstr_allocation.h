// BSTR allocation shared by SysAlloc* and VariantCopy.
#pragma once

#include <cstddef>

#include "platform_api.h"

namespace standin::internal {

// A new BSTR of byteLength bytes copied from bytes (left uninitialised when bytes is null),
// followed by a 16-bit zero. Null when the allocation fails or is armed to fail.
BSTR AllocateBstrBytes(const void* bytes, std::size_t byteLength) noexcept;

}  // namespace standin::internal
