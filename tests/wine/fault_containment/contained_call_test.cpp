// CallContained under the real exception dispatcher: structured exceptions raised inside the
// call end as failure HRESULTs, and the process goes on. On x86_64 a C++ exception of
// GCC-built code is a structured exception too and ends as E_UNEXPECTED once its cleanups ran;
// on i686 it never meets the frame (its unwinder walks DWARF tables, not the handler chain).
// The frame must be gone after each call: the host's own exceptions still reach the host.
// A record with the C++ unwinders' throw code that is no C++ exception is a fault like any
// other, on every build. The cases with no C++ exception in them are in contained_call_cases.h
// and floating_point_checks.h.
#include <stdexcept>
#include <vector>

#include "automation/contained_call.h"
#include "gtest/gtest.h"
#include "tests/wine/fault_containment/contained_call_cases.h"
#include "tests/wine/fault_containment/floating_point_checks.h"
// ThrownCxxObjectIsDestroyed, ACxxExceptionRunsTheComponentsCleanupsBeforeItIsStopped and
// ACxxExceptionTheComponentCatchesStaysItsOwn: with the arm64 lane's control of them
// (tests/winarm64_cxx/).
#include "tests/wine/fault_containment/cxx_exception_tests.h"

namespace {

using tarvolin::CallContained;

[[maybe_unused]] HRESULT ThrowsCxx(void*) { throw std::runtime_error("from inside the call"); }

[[maybe_unused]] HRESULT FaultsAfterInnerThrow(void*) {
  if (CallContained(ThrowsCxx, nullptr) != E_UNEXPECTED) {
    return E_FAIL;
  }
  *frameNowhere = 2;
  return S_OK;
}

// The shared cases, and on x86_64 the C++ exceptions, which meet the frame there.
std::vector<FrameFaultCase> FaultCases() {
  std::vector<FrameFaultCase> cases(std::begin(kFrameFaultCases), std::end(kFrameFaultCases));
#if defined(__x86_64__)
  cases.push_back({"C++ exception", ThrowsCxx, E_UNEXPECTED});
  cases.push_back(
      {"fault after an inner frame's C++ exception", FaultsAfterInnerThrow, kFrameAccessViolation});
#endif
  return cases;
}

TEST(ContainedCall, FaultsInsideTheCallEndAsFailures) {
  // Twice over: a frame that left anything behind shows in the second round.
  for (int round = 0; round < 2; ++round) {
    for (const FrameFaultCase& fault : FaultCases()) {
      SCOPED_TRACE(fault.name);
      EXPECT_EQ(CallContained(fault.call, nullptr), fault.expected);
    }
  }
  HRESULT given = S_OK;
  EXPECT_EQ(CallContained(ReturnsGiven, &given), S_OK) << "a plain call after the faults";
}

TEST(ContainedCall, ThrowRecordsThatAreNoCxxExceptionAreFaults) {
  for (int round = 0; round < 2; ++round) {
    for (const FrameForgedRecordCase& row : kFrameForgedRecordCases) {
      EXPECT_STREQ(CheckForgedThrowRecord(row.object), nullptr) << row.name << ", round " << round;
    }
  }
}

TEST(ContainedCall, ReturnedResultsPassThroughUnchanged) {
  for (HRESULT result : kFramePassedResults) {
    HRESULT given = result;
    EXPECT_EQ(CallContained(ReturnsGiven, &given), result);
  }
}

TEST(ContainedCall, CallerKeepsItsRegistersAcrossAFault) {
  EXPECT_STREQ(CheckCallerKeepsItsRegisters(), nullptr);
}

// After contained calls, an exception the host raises outside any call is the host's.
TEST(ContainedCall, HostExceptionsAfterTheCallStayTheHosts) {
  EXPECT_EQ(CallContained(WritesThroughNull, nullptr), kFrameAccessViolation);
#if defined(__x86_64__)
  EXPECT_EQ(CallContained(ThrowsCxx, nullptr), E_UNEXPECTED);
#endif
  EXPECT_STREQ(CheckHostExceptionReachesTheHost(), nullptr);
}

// A fault in the middle of floating-point work (floating_point_checks.h): on x86 the x87
// control word and MXCSR spoiled and the x87 register stack full, on ARM64 FPCR's rounding
// and flush-to-zero.
TEST(ContainedCall, AFaultLeavesTheHostsFloatingPointStateAsItWas) {
  const FloatingPointState before = ReadFloatingPointState();
#if !defined(__aarch64__)
  const X87Result thirdBefore = X87Third();
#endif
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(CallContained(SpoilsFloatingPointThenFaults, nullptr), kFrameAccessViolation);
  }
  const FloatingPointState after = ReadFloatingPointState();
  EXPECT_STREQ(CheckFloatingPointControls(&before, &after), nullptr);
  EXPECT_STREQ(CheckTenthRoundsToNearest(), nullptr);
#if defined(__aarch64__)
  EXPECT_STREQ(CheckSubnormalKept(), nullptr);
#else
  EXPECT_STREQ(CheckX87StackEmpty(), nullptr);
  EXPECT_STREQ(CheckX87ResultAsBefore(&thirdBefore), nullptr);
#endif
}

// A stack overflow is never stopped: it goes on to the host's own handlers. A real overflow
// is in stack_overflow_host.cpp.
TEST(ContainedCall, AStackOverflowGoesOnToTheHost) {
  EXPECT_STREQ(CheckStackOverflowGoesOnToTheHost(), nullptr);
}

}  // namespace
