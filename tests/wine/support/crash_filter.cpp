#include "tests/wine/support/crash_filter.h"

#include <cstdint>

namespace crash_filter {
namespace {

// A real overflow leaves a few pages at most below the handler; a test that raises the code
// itself (contained_call_test.cpp) has its stack to spare and is left to the handlers.
constexpr std::uintptr_t kOverflowedStackLeft = 64 * 1024;

// Written straight to the standard error handle, with little stack: after an overflow a
// formatted print would fault again.
[[noreturn]] void SayAndEnd(DWORD code) {
  char line[] = "crash 0x00000000: the test program ends\n";
  constexpr char kDigits[] = "0123456789abcdef";
  constexpr int kFirstDigit = 8;
  for (int digit = 0; digit < 8; ++digit) {
    line[kFirstDigit + 7 - digit] = kDigits[(code >> (4 * digit)) & 0xF];
  }
  DWORD written;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, sizeof(line) - 1, &written, nullptr);
  // At once, with every thread: an orderly exit would run what the crash may have broken.
  TerminateProcess(GetCurrentProcess(), kExitCode);
  for (;;) {
  }
}

LONG WINAPI EndOnUnhandledException(EXCEPTION_POINTERS* pointers) {
  SayAndEnd(pointers->ExceptionRecord->ExceptionCode);
}

// Wine ends a thread whose stack overflowed with code 0, no filter called, and lets the other
// threads run on: seen first, before any handler of the thread's own.
LONG WINAPI EndOnStackOverflow(EXCEPTION_POINTERS* pointers) {
  if (pointers->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW) {
    ULONG_PTR lowest = 0;
    ULONG_PTR highest = 0;
    GetCurrentThreadStackLimits(&lowest, &highest);
    volatile char here = 0;
    if (reinterpret_cast<std::uintptr_t>(&here) - lowest < kOverflowedStackLeft) {
      SayAndEnd(pointers->ExceptionRecord->ExceptionCode);
    }
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void Install() {
  SetUnhandledExceptionFilter(EndOnUnhandledException);
  AddVectoredExceptionHandler(1, EndOnStackOverflow);
}

}  // namespace crash_filter
