// The cases of CallContained that need no C++ runtime: faults that end as failures, results
// that pass through, the caller's registers across a fault, the host's own exceptions and a
// raised stack overflow going on to the host. Written in the common subset of C and C++:
// contained_call_test.cpp (wine, wine32) and the arm64 lane's runtime-less
// tests/winarm64/contained_call.c run the same cases. Each check gives a failure text, or null.
#pragma once

#include "platform_api.h"

#ifdef __cplusplus
extern "C" {
#endif
// tarvolin::CallContained as C calls it (contained_call_from_c.cpp).
HRESULT CallContainedFromC(HRESULT (*call)(void* context), void* context);
#ifdef __cplusplus
}
#endif

#define FRAME_CUSTOM_FAULT 0xE0C0FFEEu    // error severity: kept as it is
#define FRAME_INFORMATIONAL 0x60C0FFEEu   // no error severity: must not read as success
#define FRAME_HOST_EXCEPTION 0xE0A50001u  // raised by the host outside any call
#define FRAME_ACCESS_VIOLATION ((HRESULT)EXCEPTION_ACCESS_VIOLATION)

// The compiler must not see that these are null, or it emits a trap instead of the access.
static int* volatile frame_nowhere = 0;
static HRESULT (*volatile frame_missing_function)(void*) = 0;

static inline HRESULT WritesThroughNull(void* context) {
  (void)context;
  *frame_nowhere = 1;
  return S_OK;
}

static inline HRESULT CallsThroughNull(void* context) { return frame_missing_function(context); }

static inline HRESULT RaisesCustom(void* context) {
  (void)context;
  RaiseException(FRAME_CUSTOM_FAULT, 0, 0, 0);
  return S_OK;
}

static inline HRESULT RaisesNonContinuable(void* context) {
  (void)context;
  RaiseException(FRAME_CUSTOM_FAULT, EXCEPTION_NONCONTINUABLE, 0, 0);
  return S_OK;
}

static inline HRESULT RaisesInformational(void* context) {
  (void)context;
  RaiseException(FRAME_INFORMATIONAL, 0, 0, 0);
  return S_OK;
}

static inline HRESULT ReturnsGiven(void* context) { return *(HRESULT*)context; }

// Nested frames: the inner frame stops its own fault, and the outer frame still stops the
// next one (on i686 the chain of records must be intact after the inner frame is done).
static inline HRESULT FaultsAfterInnerFault(void* context) {
  (void)context;
  if (CallContainedFromC(WritesThroughNull, 0) != FRAME_ACCESS_VIOLATION) {
    return E_FAIL;
  }
  RaiseException(FRAME_CUSTOM_FAULT, 0, 0, 0);
  return S_OK;
}

typedef struct {
  const char* name;
  HRESULT (*call)(void* context);
  HRESULT expected;
} FrameFaultCase;

static const FrameFaultCase kFrameFaultCases[] = {
    {"access violation", WritesThroughNull, FRAME_ACCESS_VIOLATION},
    {"call through a null function pointer", CallsThroughNull, FRAME_ACCESS_VIOLATION},
    {"RaiseException with an error code", RaisesCustom, (HRESULT)FRAME_CUSTOM_FAULT},
    {"non-continuable RaiseException", RaisesNonContinuable, (HRESULT)FRAME_CUSTOM_FAULT},
    {"RaiseException with a code of no error severity", RaisesInformational, E_UNEXPECTED},
    {"fault after an inner frame's fault", FaultsAfterInnerFault, (HRESULT)FRAME_CUSTOM_FAULT},
};

// What a call that returns gets back as it is.
static const HRESULT kFramePassedResults[] = {S_OK, S_FALSE, E_FAIL, DISP_E_EXCEPTION,
                                              DISP_E_UNKNOWNNAME};

// Code inside the call may use every callee-saved register before it faults.
static inline HRESULT FaultsWithRegistersInUse(void* context) {
  (void)context;
#if defined(__aarch64__)
  __asm__ volatile(
      "mov x19, #-1\n\tmov x20, #-1\n\tmov x21, #-1\n\tmov x22, #-1\n\tmov x23, #-1\n\t"
      "mov x24, #-1\n\tmov x25, #-1\n\tmov x26, #-1\n\tmov x27, #-1\n\tmov x28, #-1\n\t"
      "movi d8, #0xffffffffffffffff\n\tmovi d9, #0xffffffffffffffff\n\t"
      "movi d10, #0xffffffffffffffff\n\tmovi d11, #0xffffffffffffffff\n\t"
      "movi d12, #0xffffffffffffffff\n\tmovi d13, #0xffffffffffffffff\n\t"
      "movi d14, #0xffffffffffffffff\n\tmovi d15, #0xffffffffffffffff" ::
          : "x19", "x20", "x21", "x22", "x23", "x24", "x25", "x26", "x27", "x28", "d8", "d9", "d10",
            "d11", "d12", "d13", "d14", "d15");
#elif defined(__x86_64__)
  __asm__ volatile(
      "movq $-1, %%rbx\n\tmovq $-1, %%rsi\n\tmovq $-1, %%rdi\n\tmovq $-1, %%r12\n\t"
      "movq $-1, %%r13\n\tmovq $-1, %%r14\n\tmovq $-1, %%r15" ::
          : "rbx", "rsi", "rdi", "r12", "r13", "r14", "r15");
#else
  __asm__ volatile("movl $-1, %%ebx\n\tmovl $-1, %%esi\n\tmovl $-1, %%edi" ::: "ebx", "esi", "edi");
#endif
  *frame_nowhere = 3;
  return S_OK;
}

// Values the optimiser keeps in callee-saved registers across three calls that fault.
static inline const char* CheckCallerKeepsItsRegisters(void) {
  volatile unsigned seed = 7;
  unsigned a = seed * 3, b = seed * 5, c = seed * 11, d = seed * 13, e = seed * 17;
  const char* failure = 0;
  for (int i = 0; i < 3; ++i) {
    if (CallContainedFromC(FaultsWithRegistersInUse, 0) != FRAME_ACCESS_VIOLATION) {
      failure = "a fault with the registers in use did not end as an access violation";
    }
    a += 1, b += 2, c += 3, d += 4, e += 5;
  }
  if (a != 24u || b != 41u || c != 86u || d != 103u || e != 134u) {
    return "a value of the caller's changed across the faults";
  }
  return failure;
}

static DWORD frame_host_filter_saw = 0;

static inline LONG WINAPI FrameHostFilter(EXCEPTION_POINTERS* pointers) {
  frame_host_filter_saw = pointers->ExceptionRecord->ExceptionCode;
  return EXCEPTION_CONTINUE_EXECUTION;
}

// An exception the host raises outside any call is the host's: it reaches the host's
// last-chance filter, untouched by a frame left behind.
static inline const char* CheckHostExceptionReachesTheHost(void) {
  frame_host_filter_saw = 0;
  LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(FrameHostFilter);
  RaiseException(FRAME_HOST_EXCEPTION, 0, 0, 0);
  SetUnhandledExceptionFilter(previous);
  return frame_host_filter_saw == FRAME_HOST_EXCEPTION
             ? 0
             : "the host's exception did not reach the host's filter";
}

static inline HRESULT RaisesStackOverflow(void* context) {
  (void)context;
  RaiseException(STATUS_STACK_OVERFLOW, 0, 0, 0);
  return S_OK;
}

// A stack overflow is never stopped: it goes on to the host's own handlers (here its
// last-chance filter, which lets the raise return), and the call ends as if nothing stopped
// it. This one leaves the thread its guard page.
static inline const char* CheckStackOverflowGoesOnToTheHost(void) {
  frame_host_filter_saw = 0;
  LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(FrameHostFilter);
  const HRESULT called = CallContainedFromC(RaisesStackOverflow, 0);
  SetUnhandledExceptionFilter(previous);
  if (frame_host_filter_saw != (DWORD)STATUS_STACK_OVERFLOW) {
    return "the stack overflow did not reach the host's filter";
  }
  return called == S_OK ? 0 : "the call did not end as if nothing stopped the overflow";
}
