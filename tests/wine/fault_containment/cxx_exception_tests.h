// A component's C++ exceptions inside the frame, the same tests in every build: one that
// nothing inside the call catches is stopped, one the component catches stays its own. x86_64
// (GCC's runtime) and ARM64 (LLVM's libunwind and libc++abi, the winarm64 build) raise them
// as structured exceptions; on i686 they never meet the frame (the unwinder walks DWARF
// tables, not the handler chain), and the tests of a stopped one skip.
#pragma once

#include <mutex>
#include <stdexcept>

#include "automation/contained_call.h"
#include "gtest/gtest.h"
#include "tests/wine/fault_containment/unwinder_throw.h"

namespace cxx_exception_tests {

#if defined(__x86_64__) || defined(__aarch64__)
inline constexpr bool kCxxExceptionsMeetTheFrame = true;
#else
inline constexpr bool kCxxExceptionsMeetTheFrame = false;
#endif

inline int thrownObjectsDestroyed = 0;

struct ThrownObject {
  ~ThrownObject() { ++thrownObjectsDestroyed; }
};

inline HRESULT ThrowsObject(void*) { throw ThrownObject{}; }

// A component's C++ exception is contained only after its own cleanups ran: a lock held across
// the throw is free again (a next call needing it would wait for ever), and objects of the
// throwing frames are destroyed.
inline std::mutex componentLock;
inline int componentLocalsDestroyed = 0;

struct ComponentLocal {
  ~ComponentLocal() { ++componentLocalsDestroyed; }
};

[[gnu::noinline]] inline void ThrowsDeeperHoldingALocal() {
  const ComponentLocal local;
  throw std::runtime_error("from a frame below");
}

inline HRESULT ThrowsHoldingALock(void*) {
  const std::lock_guard<std::mutex> hold(componentLock);
  const ComponentLocal local;
  ThrowsDeeperHoldingALocal();
  return S_OK;
}

// A component that catches its own exception inside the call: the frame never sees it.
inline HRESULT CatchesItsOwn(void*) {
  try {
    const ComponentLocal local;
    throw std::runtime_error("caught by the component");
  } catch (const std::runtime_error&) {
    return S_FALSE;
  }
}

// The unwinders' throw code with 64 zero bytes for its object (exception class 0, no C++
// runtime's), raised beneath a frame of the component's that has a cleanup (its local's
// destructor). The frame's personality lets it pass while it searches (a foreign exception, no
// catch); the unwind must not hand it the record again, or it would run the cleanup for its
// runtime's exception, whose _Unwind_Resume reads where to go on from the zero bytes.
alignas(16) inline unsigned char zeroObject[64] = {};

[[gnu::noinline]] inline void RaisesThrowCodeWithZeroObject() {
  const ULONG_PTR object = reinterpret_cast<ULONG_PTR>(zeroObject);
  RaiseException(UNWINDER_THROW_CODE, 0, 1, &object);
}

inline HRESULT RaisesThrowCodeHoldingALocal(void*) {
  const ComponentLocal local;
  RaisesThrowCodeWithZeroObject();
  return S_OK;
}

inline bool ZeroObjectUntouched() {
  for (unsigned char byte : zeroObject) {
    if (byte != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace cxx_exception_tests

// The frame's caller releases the object once the frame has resumed: its destructor runs once.
TEST(ContainedCall, ThrownCxxObjectIsDestroyed) {
  using namespace cxx_exception_tests;
  if (!kCxxExceptionsMeetTheFrame) {
    GTEST_SKIP() << "C++ exceptions of i686 code never meet the frame";
  }
  thrownObjectsDestroyed = 0;
  bool faulted = false;
  EXPECT_EQ(tarvolin::CallContained(ThrowsObject, nullptr, &faulted), E_UNEXPECTED);
  EXPECT_EQ(thrownObjectsDestroyed, 1);
  EXPECT_TRUE(faulted) << "a stopped exception is a fault: what the call wrote is forgotten";
}

TEST(ContainedCall, ACxxExceptionRunsTheComponentsCleanupsBeforeItIsStopped) {
  using namespace cxx_exception_tests;
  if (!kCxxExceptionsMeetTheFrame) {
    GTEST_SKIP() << "C++ exceptions of i686 code never meet the frame";
  }
  for (int round = 0; round < 2; ++round) {
    componentLocalsDestroyed = 0;
    EXPECT_EQ(tarvolin::CallContained(ThrowsHoldingALock, nullptr), E_UNEXPECTED);
    EXPECT_EQ(componentLocalsDestroyed, 2) << "round " << round;
    const bool free = componentLock.try_lock();
    EXPECT_TRUE(free) << "the component's lock is still held, round " << round;
    if (free) {
      componentLock.unlock();
    }
  }
}

// A component that catches its own exception inside the call gets its result through, its
// cleanups run by its own unwind, and the call is no fault: the frame never sees it (on i686
// too).
TEST(ContainedCall, ACxxExceptionTheComponentCatchesStaysItsOwn) {
  using namespace cxx_exception_tests;
  for (int round = 0; round < 2; ++round) {
    componentLocalsDestroyed = 0;
    bool faulted = true;
    EXPECT_EQ(tarvolin::CallContained(CatchesItsOwn, nullptr, &faulted), S_FALSE);
    EXPECT_FALSE(faulted) << "round " << round;
    EXPECT_EQ(componentLocalsDestroyed, 1) << "round " << round;
  }
}

// A record with the throw code that is no C++ exception is a fault like any other, also when
// the frames it leaves have cleanups: E_UNEXPECTED (the code has no error severity), nothing
// written into its object, and the next call works (on i686 too, where the code means nothing
// to the frame).
TEST(ContainedCall, AThrowCodeWithAZeroObjectBeneathTheComponentsCleanupsIsAFault) {
  using namespace cxx_exception_tests;
  for (int round = 0; round < 2; ++round) {
    bool faulted = false;
    EXPECT_EQ(tarvolin::CallContained(RaisesThrowCodeHoldingALocal, nullptr, &faulted),
              E_UNEXPECTED)
        << "round " << round;
    EXPECT_TRUE(faulted) << "round " << round;
    EXPECT_TRUE(ZeroObjectUntouched()) << "round " << round;
    EXPECT_EQ(tarvolin::CallContained(CatchesItsOwn, nullptr), S_FALSE) << "round " << round;
  }
}
