// The entry of the test programs under the real COM runtime. The main thread is a
// single-threaded apartment, as in a typical host. No thread of these programs joins the
// multithreaded apartment: once one did, a thread that never initialised COM would be in it
// implicitly, and "COM not initialised" could no longer be tested.
#include <cstdio>

#include "gmock/gmock.h"
#include "platform_api.h"

namespace {

// Under Wine, a process that dies of an unhandled exception may still exit with 0 (seen
// when it has more threads than the main one), which would read as a pass. End it here with
// a code of our own instead.
LONG WINAPI EndOnUnhandledException(EXCEPTION_POINTERS* pointers) {
  std::fprintf(stderr, "unhandled exception 0x%08lx: the test program ends\n",
               static_cast<unsigned long>(pointers->ExceptionRecord->ExceptionCode));
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main(int argc, char** argv) {
  SetUnhandledExceptionFilter(EndOnUnhandledException);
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
