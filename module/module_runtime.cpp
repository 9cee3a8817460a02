// The little that a C runtime and libuuid would otherwise give Tarvolin.DLL, which links
// neither (clang and lld build it with -nostdlib): the stack cookie and what ends the
// process when it was overwritten, memcmp for the compiler's own calls, and the interface IDs
// the lookup names.
#include <cstddef>
#include <cstdint>

#include "platform_api.h"

extern "C" {

// The stack cookie (-fstack-protector-strong). The load configuration names it
// (module_load_config_*.S); the loader finds this documented default value there and
// replaces it with a random one for each process before DllMain runs.
#if defined(_WIN64)
std::uintptr_t __stack_chk_guard = 0x00002B992DDFA232ull;
#else
std::uintptr_t __stack_chk_guard = 0xBB40E64Eu;
#endif

// A function found its cookie overwritten: its stack is not to be trusted, so nothing may
// run any more, no handler of ours or of the host's. The fast-fail interrupt ends the
// process at once, as a compiler's runtime does.
// The reason goes in ECX on x86 and in x0 on ARM64, whose fast-fail is `brk #0xF003`.
[[noreturn]] void __stack_chk_fail() {
  constexpr unsigned kStackCookieCheckFailure = 2;  // FAST_FAIL_STACK_COOKIE_CHECK_FAILURE
#if defined(__aarch64__)
  register unsigned long long reason asm("x0") = kStackCookieCheckFailure;
  asm volatile("brk #0xF003" : : "r"(reason) : "memory");
#else
  asm volatile("int $0x29" : : "c"(kStackCookieCheckFailure) : "memory");
#endif
  __builtin_unreachable();
}

// clang on i686 leaves a short comparison as a call. Built with -fno-builtin, so that this
// loop is not turned back into such a call.
int memcmp(const void* left, const void* right, std::size_t count) {
  const auto* a = static_cast<const unsigned char*>(left);
  const auto* b = static_cast<const unsigned char*>(right);
  for (std::size_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) {
      return a[i] < b[i] ? -1 : 1;
    }
  }
  return 0;
}

// IID_NULL ({00000000-0000-0000-0000-000000000000}), IUnknown's interface ID
// ({00000000-0000-0000-C000-000000000046}), IDispatch's
// ({00020400-0000-0000-C000-000000000046}) and IClientSecurity's
// ({0000013D-0000-0000-C000-000000000046}), as published.
const GUID GUID_NULL = {0x00000000, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClientSecurity = {0x0000013D, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

}  // extern "C"
