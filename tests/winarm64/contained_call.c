// CallContained itself on ARM64 under Wine arm64, the frame's own sources linked in as
// Tarvolin.DLL's build compiles them (frame/CMakeLists.txt): the cases the other lanes' frame
// test runs (contained_call_test.cpp), from the same headers. Faults end as failures, and so
// do records with the C++ unwinders' throw code that are no C++ exception; results pass
// through, the caller keeps its registers, the host's own exceptions and a raised stack
// overflow reach the host, and a fault leaves FPCR and the host's arithmetic as they were.
#include <windows.h>

#include "host_support.h"
#include "tests/wine/fault_containment/contained_call_cases.h"
#include "tests/wine/fault_containment/floating_point_checks.h"

// A shared check's verdict: its failure text, or what it checked.
static void CheckCase(const char* label, const char* failure, const char* what) {
  Check(failure == 0, label, failure != 0 ? failure : what);
}

static void CheckResult(const char* label, HRESULT got, HRESULT expected) {
  Check(got == expected, label, "the call ends with the expected HRESULT");
  if (got != expected) {
    Say("        got ");
    SayHex((unsigned long long)(ULONG)got);
    Say(", expected ");
    SayHex((unsigned long long)(ULONG)expected);
    Say("\n");
  }
}

static void CheckFaultsEndAsFailures(void) {
  // Twice over: a frame that left anything behind shows in the second round.
  for (int round = 0; round < 2; ++round) {
    for (unsigned i = 0; i < sizeof kFrameFaultCases / sizeof kFrameFaultCases[0]; ++i) {
      const FrameFaultCase* fault = &kFrameFaultCases[i];
      CheckResult(fault->name, CallContainedFromC(fault->call, 0), fault->expected);
    }
  }
  HRESULT given = S_OK;
  CheckResult("a plain call after the faults", CallContainedFromC(ReturnsGiven, &given), S_OK);
}

static void CheckForgedThrowRecords(void) {
  for (int round = 0; round < 2; ++round) {
    for (unsigned i = 0; i < sizeof kFrameForgedRecordCases / sizeof kFrameForgedRecordCases[0];
         ++i) {
      const FrameForgedRecordCase* row = &kFrameForgedRecordCases[i];
      CheckCase(row->name, CheckForgedThrowRecord(row->object),
                "E_UNEXPECTED, a fault, the component's memory untouched, the next call works");
    }
  }
}

static void CheckResultsPassThrough(void) {
  for (unsigned i = 0; i < sizeof kFramePassedResults / sizeof kFramePassedResults[0]; ++i) {
    HRESULT given = kFramePassedResults[i];
    CheckResult("a returned result passes through", CallContainedFromC(ReturnsGiven, &given),
                given);
  }
}

static void CheckFloatingPoint(void) {
  const char* label = "a fault after changing FPCR";
  const FloatingPointState before = ReadFloatingPointState();
  for (int round = 0; round < 2; ++round) {
    CheckResult(label, CallContainedFromC(SpoilsFloatingPointThenFaults, 0),
                FRAME_ACCESS_VIOLATION);
  }
  const FloatingPointState after = ReadFloatingPointState();
  CheckCase(label, CheckFloatingPointControls(&before, &after), "FPCR is the host's again");
  if (after.fpcr != before.fpcr) {
    Say("        FPCR before ");
    SayHex(before.fpcr);
    Say(", after ");
    SayHex(after.fpcr);
    Say("\n");
  }
  CheckCase(label, CheckTenthRoundsToNearest(), "1/10 rounds to nearest");
  CheckCase(label, CheckSubnormalKept(), "a subnormal result is kept");
}

void WINAPI ContainedCallMain(void) {
  CheckFaultsEndAsFailures();
  CheckForgedThrowRecords();
  CheckResultsPassThrough();
  CheckCase("registers", CheckCallerKeepsItsRegisters(),
            "the caller's values in callee-saved registers survive three faults");
  CheckResult("host exceptions", CallContainedFromC(WritesThroughNull, 0), FRAME_ACCESS_VIOLATION);
  CheckCase("host exceptions", CheckHostExceptionReachesTheHost(),
            "the host's own exception after the call reaches the host's filter");
  CheckFloatingPoint();
  CheckCase("stack overflow", CheckStackOverflowGoesOnToTheHost(),
            "a raised stack overflow goes on to the host's filter, and the call returns");
  EndHost("contained_call");
}
