// A test program that crashes fails: also when the crash is on a thread other than the main
// one, which GoogleTest doesn't catch and Wine may end with exit code 0. The child that each
// death test starts is this program again, through the shared entry (com_test_main.cpp), so
// what it is held to is what that entry installs.
#include <ostream>

#include "gtest/gtest.h"
#include "platform_api.h"
#include "tests/support/row_names.h"
#include "tests/wine/support/crash_filter.h"

namespace {

// Bounded: a child that neither crashes nor ends would hold the test to its time limit.
constexpr DWORD kCrashWaitMs = 60 * 1000;
// Frames of a kilobyte each, deeper than any thread's stack.
constexpr unsigned kDeeperThanAnyStack = 1u << 22;

DWORD WINAPI WriteThroughNull(void*) {
  *static_cast<volatile int*>(nullptr) = 1;
  return 0;
}

[[gnu::noinline]] unsigned Descend(unsigned depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return depth == 0 ? 0 : Descend(depth - 1) + static_cast<unsigned>(frame[0]);
}

DWORD WINAPI OverflowTheStack(void*) { return Descend(kDeeperThanAnyStack); }

struct CrashCase {
  const char* label;
  LPTHREAD_START_ROUTINE crash;
  const char* line;  // what the child must print, as a death test's pattern
};

void PrintTo(const CrashCase& crashCase, std::ostream* out) { *out << crashCase.label; }

const CrashCase kCrashes[] = {
    {"a write through null", WriteThroughNull, "crash 0xc0000005: the test program ends"},
    {"a stack overflow", OverflowTheStack, "crash 0xc00000fd: the test program ends"},
};

// Returns only when the crash did not end the process.
void CrashOnASecondThread(LPTHREAD_START_ROUTINE crash) {
  const HANDLE thread = CreateThread(nullptr, 0, crash, nullptr, 0, nullptr);
  if (thread != nullptr) {
    WaitForSingleObject(thread, kCrashWaitMs);
    CloseHandle(thread);
  }
}

class CrashFilterDeathTest : public testing::TestWithParam<CrashCase> {};

TEST_P(CrashFilterDeathTest, OnASecondThreadEndsTheProgramWithTheFiltersCodeAndLine) {
  EXPECT_EXIT(CrashOnASecondThread(GetParam().crash),
              testing::ExitedWithCode(crash_filter::kExitCode), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Crashes, CrashFilterDeathTest, testing::ValuesIn(kCrashes),
                         table_rows::RowName<CrashCase>);

}  // namespace
