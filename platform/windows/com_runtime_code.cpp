// The COM runtime's module is the one that the loader bound our import of CoCreateInstance to
// (ole32's export may forward it: the bound address is where the code really is). An address
// belongs to it when the region holding it is part of the same mapped image. VirtualQuery
// reads the address space, never the memory, so no address can make it fault.
#include "platform/com_runtime_code.h"

#include "platform_api.h"

namespace tarvolin {
namespace {

// The base of the image that holds address, or null when it lies in no image (heap, stack,
// memory allocated at run time, nothing at all).
const void* ImageHolding(const void* address) noexcept {
  MEMORY_BASIC_INFORMATION region;
  if (VirtualQuery(address, &region, sizeof region) != sizeof region ||
      region.State != MEM_COMMIT || region.Type != MEM_IMAGE) {
    return nullptr;
  }
  return region.AllocationBase;
}

}  // namespace

bool IsComRuntimeCode(const void* code) noexcept {
  const void* runtime = ImageHolding(reinterpret_cast<const void*>(&CoCreateInstance));
  return runtime != nullptr && ImageHolding(code) == runtime;
}

}  // namespace tarvolin
