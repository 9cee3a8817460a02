// The entry of the test programs under the real COM runtime. The main thread is a
// single-threaded apartment, as in a typical host. No thread of these programs joins the
// multithreaded apartment: once one did, a thread that never initialised COM would be in it
// implicitly, and "COM not initialised" could no longer be tested.
#include <cstdio>

#include "gmock/gmock.h"
#include "platform_api.h"
#include "tests/wine/support/crash_filter.h"

int main(int argc, char** argv) {
  crash_filter::Install();
  testing::InitGoogleMock(&argc, argv);
  const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(initialised)) {
    std::fprintf(stderr, "CoInitializeEx failed: 0x%08lx\n",
                 static_cast<unsigned long>(initialised));
    return 1;
  }
  const int result = RUN_ALL_TESTS();
  CoUninitialize();
  return result;
}
