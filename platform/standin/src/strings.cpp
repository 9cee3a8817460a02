// OLE Automation strings: a 4-byte byte length just before the text, a 16-bit zero after it.
// The pointer handed out points at the text, so a BSTR reads as a plain wide string.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bstr_allocation.h"
#include "standin_control.h"

namespace standin {
namespace {

using LengthPrefix = std::uint32_t;
constexpr std::size_t kPrefixBytes = sizeof(LengthPrefix);

// Counted in slots, one per thread (while there are no more threads than slots), and summed
// when asked: strings are made and freed on every thread all the time, and a single counter
// written by all of them would bounce between the cores on every string.
struct alignas(64) LiveStringSlot {
  std::atomic<std::int64_t> live{0};
};
constexpr std::size_t kSlots = 64;
LiveStringSlot liveStringSlots[kSlots];
std::atomic<std::size_t> slotsTaken{0};

std::atomic<std::int64_t>& LiveStrings() {
  thread_local LiveStringSlot& slot =
      liveStringSlots[slotsTaken.fetch_add(1, std::memory_order_relaxed) % kSlots];
  return slot.live;
}

unsigned char* BlockOf(BSTR text) { return reinterpret_cast<unsigned char*>(text) - kPrefixBytes; }

}  // namespace

std::int64_t LiveStringCount() {
  std::int64_t live = 0;
  for (const LiveStringSlot& slot : liveStringSlots) {
    live += slot.live.load();
  }
  return live;
}

namespace internal {

BSTR AllocateBstrBytes(const void* bytes, std::size_t byteLength) noexcept {
  // The prefix must hold the length, with room for the terminator on top.
  if (byteLength > UINT32_MAX - sizeof(OLECHAR)) {
    return nullptr;
  }
  if (TakeAllocationTicket()) {
    return nullptr;
  }
  auto* block =
      static_cast<unsigned char*>(std::malloc(kPrefixBytes + byteLength + sizeof(OLECHAR)));
  if (block == nullptr) {
    return nullptr;
  }
  const LengthPrefix prefix = static_cast<LengthPrefix>(byteLength);
  std::memcpy(block, &prefix, kPrefixBytes);
  if (bytes != nullptr) {
    std::memcpy(block + kPrefixBytes, bytes, byteLength);
  }
  std::memset(block + kPrefixBytes + byteLength, 0, sizeof(OLECHAR));
  LiveStrings().fetch_add(1, std::memory_order_relaxed);
  return reinterpret_cast<BSTR>(block + kPrefixBytes);
}

}  // namespace internal
}  // namespace standin

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) {
    return nullptr;
  }
  const std::size_t length = std::char_traits<OLECHAR>::length(text);
  return standin::internal::AllocateBstrBytes(text, length * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  return standin::internal::AllocateBstrBytes(text,
                                              static_cast<std::size_t>(length) * sizeof(OLECHAR));
}

void SysFreeString(BSTR text) {
  if (text == nullptr) {
    return;
  }
  standin::LiveStrings().fetch_sub(1, std::memory_order_relaxed);
  std::free(standin::BlockOf(text));
}

UINT SysStringByteLen(BSTR text) {
  if (text == nullptr) {
    return 0;
  }
  standin::LengthPrefix prefix;
  std::memcpy(&prefix, standin::BlockOf(text), standin::kPrefixBytes);
  return prefix;
}

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }
