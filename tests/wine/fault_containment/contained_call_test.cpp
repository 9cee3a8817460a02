// CallContained under the real exception dispatcher: structured exceptions raised inside the
// call end as failure HRESULTs, and the process goes on. On x86_64 a C++ exception of
// GCC-built code is a structured exception too and ends as E_UNEXPECTED once its cleanups ran;
// on i686 it never meets the frame (its unwinder walks DWARF tables, not the handler chain).
// The frame must be gone after each call: the host's own exceptions still reach the host.
#include <cstring>
#include <stdexcept>

#include "automation/contained_call.h"
#include "gtest/gtest.h"
// ThrownCxxObjectIsDestroyed, ACxxExceptionRunsTheComponentsCleanupsBeforeItIsStopped: shared
// with the arm64 lane's C++ program.
#include "tests/wine/fault_containment/cxx_exception_tests.h"

namespace {

using tarvolin::CallContained;

constexpr DWORD kCustomFault = 0xE0C0FFEEu;    // error severity: kept as it is
constexpr DWORD kInformational = 0x60C0FFEEu;  // no error severity: must not read as success
constexpr DWORD kHostException = 0xE0A50001u;
constexpr HRESULT kAccessViolation = static_cast<HRESULT>(EXCEPTION_ACCESS_VIOLATION);

// The compiler must not see that these are null, or it emits a trap instead of the access.
int* volatile nowhere = nullptr;
HRESULT (*volatile missingFunction)(void*) = nullptr;

HRESULT WritesThroughNull(void*) {
  *nowhere = 1;
  return S_OK;
}

HRESULT CallsThroughNull(void* context) { return missingFunction(context); }

HRESULT RaisesCustom(void*) {
  RaiseException(kCustomFault, 0, 0, nullptr);
  return S_OK;
}

HRESULT RaisesNonContinuable(void*) {
  RaiseException(kCustomFault, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  return S_OK;
}

HRESULT RaisesInformational(void*) {
  RaiseException(kInformational, 0, 0, nullptr);
  return S_OK;
}

HRESULT ThrowsCxx(void*) { throw std::runtime_error("from inside the call"); }

HRESULT ReturnsGiven(void* context) { return *static_cast<HRESULT*>(context); }

// Nested frames: the inner frame stops its own fault, and the outer frame still stops the
// next one (on i686 the chain of records must be intact after the inner frame is done).
HRESULT FaultsAfterInnerFault(void*) {
  if (CallContained(WritesThroughNull, nullptr) != kAccessViolation) {
    return E_FAIL;
  }
  RaiseException(kCustomFault, 0, 0, nullptr);
  return S_OK;
}

[[maybe_unused]] HRESULT FaultsAfterInnerThrow(void*) {
  if (CallContained(ThrowsCxx, nullptr) != E_UNEXPECTED) {
    return E_FAIL;
  }
  *nowhere = 2;
  return S_OK;
}

// Code inside the call may use every callee-saved register before it faults.
HRESULT FaultsWithRegistersInUse(void*) {
#if defined(__x86_64__)
  asm volatile(
      "movq $-1, %%rbx\n\tmovq $-1, %%rsi\n\tmovq $-1, %%rdi\n\tmovq $-1, %%r12\n\t"
      "movq $-1, %%r13\n\tmovq $-1, %%r14\n\tmovq $-1, %%r15" ::
          : "rbx", "rsi", "rdi", "r12", "r13", "r14", "r15");
#else
  asm volatile("movl $-1, %%ebx\n\tmovl $-1, %%esi\n\tmovl $-1, %%edi" ::: "ebx", "esi", "edi");
#endif
  *nowhere = 3;
  return S_OK;
}

struct FaultCase {
  const char* name;
  tarvolin::ContainedFunction call;
  HRESULT expected;
};

const FaultCase kFaultCases[] = {
    {"access violation", WritesThroughNull, kAccessViolation},
    {"call through a null function pointer", CallsThroughNull, kAccessViolation},
    {"RaiseException with an error code", RaisesCustom, static_cast<HRESULT>(kCustomFault)},
    {"non-continuable RaiseException", RaisesNonContinuable, static_cast<HRESULT>(kCustomFault)},
    {"RaiseException with a code of no error severity", RaisesInformational, E_UNEXPECTED},
    {"fault after an inner frame's fault", FaultsAfterInnerFault,
     static_cast<HRESULT>(kCustomFault)},
#if defined(__x86_64__)
    {"C++ exception", ThrowsCxx, E_UNEXPECTED},
    {"fault after an inner frame's C++ exception", FaultsAfterInnerThrow, kAccessViolation},
#endif
};

TEST(ContainedCall, FaultsInsideTheCallEndAsFailures) {
  // Twice over: a frame that left anything behind shows in the second round.
  for (int round = 0; round < 2; ++round) {
    for (const FaultCase& fault : kFaultCases) {
      SCOPED_TRACE(fault.name);
      EXPECT_EQ(CallContained(fault.call, nullptr), fault.expected);
    }
  }
  HRESULT given = S_OK;
  EXPECT_EQ(CallContained(ReturnsGiven, &given), S_OK) << "a plain call after the faults";
}

TEST(ContainedCall, ReturnedResultsPassThroughUnchanged) {
  for (HRESULT result : {S_OK, S_FALSE, E_FAIL, DISP_E_EXCEPTION, DISP_E_UNKNOWNNAME}) {
    HRESULT given = result;
    EXPECT_EQ(CallContained(ReturnsGiven, &given), result);
  }
}

TEST(ContainedCall, CallerKeepsItsRegistersAcrossAFault) {
  // Values the optimiser keeps in callee-saved registers across the calls.
  volatile unsigned seed = 7;
  unsigned a = seed * 3, b = seed * 5, c = seed * 11, d = seed * 13, e = seed * 17;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(CallContained(FaultsWithRegistersInUse, nullptr), kAccessViolation);
    a += 1, b += 2, c += 3, d += 4, e += 5;
  }
  EXPECT_EQ(a, 24u);
  EXPECT_EQ(b, 41u);
  EXPECT_EQ(c, 86u);
  EXPECT_EQ(d, 103u);
  EXPECT_EQ(e, 134u);
}

DWORD hostFilterSaw = 0;

LONG WINAPI HostFilter(EXCEPTION_POINTERS* pointers) {
  hostFilterSaw = pointers->ExceptionRecord->ExceptionCode;
  return EXCEPTION_CONTINUE_EXECUTION;
}

// After contained calls, an exception the host raises outside any call is the host's: it
// reaches the host's last-chance filter, untouched by a frame left behind.
TEST(ContainedCall, HostExceptionsAfterTheCallStayTheHosts) {
  EXPECT_EQ(CallContained(WritesThroughNull, nullptr), kAccessViolation);
#if defined(__x86_64__)
  EXPECT_EQ(CallContained(ThrowsCxx, nullptr), E_UNEXPECTED);
#endif
  hostFilterSaw = 0;
  LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(HostFilter);
  RaiseException(kHostException, 0, 0, nullptr);
  SetUnhandledExceptionFilter(previous);
  EXPECT_EQ(hostFilterSaw, kHostException);
}

// Code that faults in the middle of floating-point work: rounding toward zero and single
// precision in the x87 control word, rounding toward zero and flush-to-zero in MXCSR, and the
// x87 register stack full when the fault comes.
HRESULT SpoilsFloatingPointThenFaults(void*) {
  const unsigned short x87 = 0x0C7F;
  const unsigned mxcsr = 0xFF80;
  asm volatile(
      "fldcw %0\n\tldmxcsr %1\n\t"
      "fld1\n\tfldpi\n\tfld1\n\tfldpi\n\tfld1\n\tfldpi\n\tfld1\n\tfldpi\n\t"
      "movl $1, (%2)"
      :
      : "m"(x87), "m"(mxcsr), "r"(nowhere)
      : "memory");
  return S_OK;
}

struct FloatingPointControls {
  unsigned short x87;
  unsigned mxcsr;
};

FloatingPointControls Controls() {
  FloatingPointControls controls;
  asm volatile("fnstcw %0\n\tstmxcsr %1" : "=m"(controls.x87), "=m"(controls.mxcsr));
  return controls;
}

// On i686 a double comes back on the x87 stack.
[[gnu::noinline]] double TenthOf(volatile double* one) { return *one / 10.0; }
[[gnu::noinline]] long double SumOf(volatile long double* a, volatile long double* b) {
  return *a + *b;
}

TEST(ContainedCall, AFaultLeavesTheHostsFloatingPointStateAsItWas) {
  const FloatingPointControls before = Controls();
  volatile long double one = 1, three = 3;
  const long double thirdBefore = one / three;
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(CallContained(SpoilsFloatingPointThenFaults, nullptr), kAccessViolation);
  }
  const FloatingPointControls after = Controls();
  EXPECT_EQ(after.x87, before.x87) << std::hex << "x87 control word";
  // The sticky exception flags (the low six bits) are not controls.
  EXPECT_EQ(after.mxcsr & 0xFFC0u, before.mxcsr & 0xFFC0u) << std::hex << "MXCSR";
  volatile double oneDouble = 1;
  // 0.1 rounds up to nearest; rounded toward zero, or from single precision, it differs.
  // Stored first: on i686 the returned value carries the x87 unit's extra precision.
  volatile double tenth = TenthOf(&oneDouble);
  EXPECT_EQ(tenth, 0.1);
  volatile long double two = 2;
  EXPECT_EQ(SumOf(&two, &two), 4.0L) << "x87 arithmetic with the register stack full is NaN";
  const long double thirdAfter = one / three;
  EXPECT_EQ(std::memcmp(&thirdAfter, &thirdBefore, 10), 0) << "x87 precision or rounding";
}

HRESULT RaisesStackOverflow(void*) {
  RaiseException(STATUS_STACK_OVERFLOW, 0, 0, nullptr);
  return S_OK;
}

// A stack overflow is never stopped: it goes on to the host's own handlers (here its
// last-chance filter, which lets the raise return), and the call ends as if nothing stopped it.
// A real overflow is in stack_overflow_host.cpp; this one leaves the thread its guard page.
TEST(ContainedCall, AStackOverflowGoesOnToTheHost) {
  hostFilterSaw = 0;
  LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(HostFilter);
  const HRESULT called = CallContained(RaisesStackOverflow, nullptr);
  SetUnhandledExceptionFilter(previous);
  EXPECT_EQ(hostFilterSaw, static_cast<DWORD>(STATUS_STACK_OVERFLOW));
  EXPECT_EQ(called, S_OK);
}

}  // namespace
