#include "tests/wine/support/crash_filter.h"

#include <cstdio>

namespace crash_filter {
namespace {

LONG WINAPI EndOnUnhandledException(EXCEPTION_POINTERS* pointers) {
  std::fprintf(stderr, "unhandled exception 0x%08lx: the test program ends\n",
               static_cast<unsigned long>(pointers->ExceptionRecord->ExceptionCode));
  std::fflush(stderr);
  // At once, with every thread: an orderly exit would run what the crash may have broken.
  TerminateProcess(GetCurrentProcess(), kExitCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void Install() { SetUnhandledExceptionFilter(EndOnUnhandledException); }

}  // namespace crash_filter
