// A test program that crashes fails: also when the crash is on a thread other than the main
// one, which GoogleTest doesn't catch and Wine may end with exit code 0. The child that the
// death test starts is this program again, through the shared entry (com_test_main.cpp), so
// what it is held to is what that entry installs.
#include "gtest/gtest.h"
#include "platform_api.h"
#include "tests/wine/support/crash_filter.h"

namespace {

// Bounded: a child that neither crashes nor ends would hold the test to its time limit.
constexpr DWORD kCrashWaitMs = 60 * 1000;

DWORD WINAPI WriteThroughNull(void*) {
  *static_cast<volatile int*>(nullptr) = 1;
  return 0;
}

// Returns only when the fault did not end the process.
void CrashOnASecondThread() {
  const HANDLE thread = CreateThread(nullptr, 0, WriteThroughNull, nullptr, 0, nullptr);
  if (thread != nullptr) {
    WaitForSingleObject(thread, kCrashWaitMs);
    CloseHandle(thread);
  }
}

TEST(CrashFilterDeathTest, ACrashOnASecondThreadEndsTheProgramWithTheFiltersCodeAndLine) {
  EXPECT_EXIT(CrashOnASecondThread(), testing::ExitedWithCode(crash_filter::kExitCode),
              "unhandled exception 0xc0000005: the test program ends");
}

}  // namespace
