// COM task memory: plain heap blocks, each a possible allocation fault.
#include <cstdlib>

#include "platform_api.h"
#include "standin_control.h"

void* CoTaskMemAlloc(SIZE_T size) {
  if (standin::TakeAllocationTicket()) {
    return nullptr;
  }
  return std::malloc(size == 0 ? 1 : size);
}

void CoTaskMemFree(void* block) { std::free(block); }
