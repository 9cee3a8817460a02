// 8-bit text: the ANSI code page here is Windows-1252, as on a Western European system.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform_api.h"

namespace {

// Windows-1252 differs from Latin-1 only in 0x80-0x9F. The five bytes it leaves undefined
// map to the code point of the same value, as the platform's conversion does.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

char16_t FromWindows1252(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F ? kWindows1252High[byte - 0x80] : char16_t{byte};
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD /*flags*/, LPCSTR text, int textLength, LPWSTR wide,
                        int wideLength) {
  if (codePage != CP_ACP || text == nullptr || textLength == 0 || textLength < -1 ||
      wideLength < 0 || (wideLength > 0 && wide == nullptr)) {
    return 0;
  }
  // -1: the text is zero-terminated and the terminator is converted too.
  const std::size_t count =
      textLength == -1 ? std::strlen(text) + 1 : static_cast<std::size_t>(textLength);
  if (wideLength == 0) {
    return static_cast<int>(count);
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const std::size_t room = static_cast<std::size_t>(wideLength);
  for (std::size_t i = 0; i < count && i < room; ++i) {
    wide[i] = FromWindows1252(bytes[i]);
  }
  // Too small a buffer: what fits is written, and the call reports failure.
  return count <= room ? static_cast<int>(count) : 0;
}

int lstrlenA(LPCSTR text) { return text == nullptr ? 0 : static_cast<int>(std::strlen(text)); }

int lstrcmpA(LPCSTR left, LPCSTR right) {
  if (left == nullptr || right == nullptr) {
    return left == right ? 0 : (left == nullptr ? -1 : 1);
  }
  const int order = std::strcmp(left, right);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

namespace {

std::atomic<DWORD> processId{0};  // 0: not asked yet in this process

void ForgetProcessId() { processId.store(0, std::memory_order_relaxed); }

}  // namespace

// The platform reads the process ID from the thread's environment block, at the cost of a
// load. getpid() is a system call, which in some sandboxes costs over a microsecond and would
// dominate every lookup in the benchmarks; so it is asked once, and again in a forked child.
DWORD GetCurrentProcessId() {
  static const int forgetInChild = pthread_atfork(nullptr, nullptr, &ForgetProcessId);
  static_cast<void>(forgetInChild);
  DWORD id = processId.load(std::memory_order_relaxed);
  if (id == 0) {
    id = static_cast<DWORD>(getpid());
    processId.store(id, std::memory_order_relaxed);
  }
  return id;
}
