// A fault in the middle of floating-point work, and what the host must find afterwards: its
// controls as they were and its arithmetic as before. Each check gives a failure text, or null.
#pragma once

#include <cstring>

#include "platform_api.h"

// The compiler must not see that this is null, or it emits a trap instead of the access.
inline int* volatile floatingPointNowhere = nullptr;

#if defined(__aarch64__)

// FPCR set to round toward zero (RMode 0b11, bits 22-23) with flush-to-zero (FZ, bit 24), then
// a write through null.
inline HRESULT SpoilsFloatingPointThenFaults(void*) {
  const unsigned long long fpcr = (3ull << 22) | (1ull << 24);
  asm volatile("msr fpcr, %0\n\tstr wzr, [%1]" : : "r"(fpcr), "r"(floatingPointNowhere) : "memory");
  return S_OK;
}

struct FloatingPointState {
  unsigned long long fpcr;  // FPSR holds the sticky flags; FPCR is controls only
};

inline FloatingPointState ReadFloatingPointState() {
  FloatingPointState state;
  asm volatile("mrs %0, fpcr" : "=r"(state.fpcr));
  return state;
}

inline const char* CheckFloatingPointControls(const FloatingPointState* before,
                                              const FloatingPointState* after) {
  return after->fpcr == before->fpcr ? nullptr
                                     : "FPCR is not the host's: rounding or flush-to-zero";
}

#else

// Rounding toward zero and single precision in the x87 control word, rounding toward zero and
// flush-to-zero in MXCSR, and the x87 register stack full when the fault comes.
inline HRESULT SpoilsFloatingPointThenFaults(void*) {
  const unsigned short x87 = 0x0C7F;
  const unsigned mxcsr = 0xFF80;
  asm volatile(
      "fldcw %0\n\tldmxcsr %1\n\t"
      "fld1\n\tfldpi\n\tfld1\n\tfldpi\n\tfld1\n\tfldpi\n\tfld1\n\tfldpi\n\t"
      "movl $1, (%2)"
      :
      : "m"(x87), "m"(mxcsr), "r"(floatingPointNowhere)
      : "memory");
  return S_OK;
}

struct FloatingPointState {
  unsigned short x87;
  unsigned mxcsr;
};

inline FloatingPointState ReadFloatingPointState() {
  FloatingPointState state;
  asm volatile("fnstcw %0\n\tstmxcsr %1" : "=m"(state.x87), "=m"(state.mxcsr));
  return state;
}

inline const char* CheckFloatingPointControls(const FloatingPointState* before,
                                              const FloatingPointState* after) {
  if (after->x87 != before->x87) {
    return "the x87 control word is not the host's";
  }
  // The sticky exception flags (the low six bits) are not controls.
  if ((after->mxcsr & 0xFFC0u) != (before->mxcsr & 0xFFC0u)) {
    return "MXCSR's controls are not the host's";
  }
  return nullptr;
}

#endif

// Out of line, so the compiler can't fold the arithmetic. On i686 a double comes back on the
// x87 stack.
[[gnu::noinline]] inline double FloatingPointTenthOf(volatile double* one) { return *one / 10.0; }

// 0.1 rounds up to nearest; rounded toward zero, or from single precision, it differs.
// Stored first: on i686 the returned value carries the x87 unit's extra precision.
inline const char* CheckTenthRoundsToNearest() {
  volatile double one = 1;
  volatile double tenth = FloatingPointTenthOf(&one);
  return tenth == 0.1 ? nullptr : "1/10 is not 0.1: not rounded to nearest in double precision";
}

#if defined(__aarch64__)

[[gnu::noinline]] inline double FloatingPointHalfOf(volatile double* value) { return *value / 2.0; }

// Half the smallest normal double is a subnormal, which flush-to-zero makes 0.
inline const char* CheckSubnormalKept() {
  volatile double smallestNormal = 2.2250738585072014e-308;
  volatile double half = FloatingPointHalfOf(&smallestNormal);
  return half != 0.0 && half < smallestNormal ? nullptr : "a subnormal result is flushed to zero";
}

#else

[[gnu::noinline]] inline long double FloatingPointSumOf(volatile long double* a,
                                                        volatile long double* b) {
  return *a + *b;
}

inline const char* CheckX87StackEmpty() {
  volatile long double two = 2;
  return FloatingPointSumOf(&two, &two) == 4.0L
             ? nullptr
             : "x87 arithmetic with the register stack full is NaN";
}

// An x87 result of the host's, taken before the fault, compared after it by its ten bytes.
struct X87Result {
  long double third;
};

inline X87Result X87Third() {
  volatile long double one = 1, three = 3;
  return X87Result{one / three};
}

inline const char* CheckX87ResultAsBefore(const X87Result* before) {
  const X87Result after = X87Third();
  return std::memcmp(&after.third, &before->third, 10) == 0
             ? nullptr
             : "x87 precision or rounding is not the host's";
}

#endif
