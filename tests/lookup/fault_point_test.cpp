// Every point of the component's own work at which it can fault: each entry (creation,
// GetIDsOfNames, Invoke for "SubID" and for the name, the last Release of the component and of
// each object it answered) runs as a sequence of side effects, and the component faults after
// each in turn. At every point the host gets its default (also for a fault in the component's
// last Release after a complete answer: a component that faulted answers nothing), nothing
// that was half made is released, every finished object is released exactly once, the
// thread's floating-point state is the host's again, and the next lookup answers.
//
// An answer may hold objects inside an array. When the library drops such an array inside the
// lookup and an element's last Release faults, the array is abandoned half destroyed: the
// elements it had not reached stay in it, never released, and nobody touches them or the array
// again (a leak is the only safe outcome). The table counts what was so abandoned over all
// points of a row and reclaims it, so that everything else still has to be released exactly
// once.
#include <cstring>
#include <string>

#include "tests/lookup/lookup_fixture.h"
#include "tests/lookup/row_script.h"
#if defined(_WIN32) && defined(__aarch64__)
#include "tests/wine/fault_containment/floating_point_checks.h"
#endif

namespace lookup_test {
namespace {

using scripted::ClearedVariant;

const VARIANT kFive = scripted::IntegerVariant(kFaultPointDefault);
constexpr long kMostPoints = kFaultPointMostSteps;

#if defined(_WIN32) && (defined(__i386__) || defined(__x86_64__))
// The host's floating-point state as far as a component can spoil it: both control words, and
// whether x87 arithmetic still works (a full x87 stack turns every result into NaN, a changed
// precision or rounding changes the last digits).
struct FloatingPoint {
  unsigned short x87 = 0;
  unsigned mxcsr = 0;
  long double third = 0;
  double returnedThird = 0;  // on i686 a double comes back in the x87 stack
};

[[gnu::noinline]] double ThirdAsDouble(volatile double* one) { return *one / 3.0; }

FloatingPoint Capture() {
  FloatingPoint state;
  asm volatile("fnstcw %0\n\tstmxcsr %1" : "=m"(state.x87), "=m"(state.mxcsr));
  volatile long double one = 1, three = 3;
  state.third = one / three;
  volatile double oneDouble = 1;
  state.returnedThird = ThirdAsDouble(&oneDouble);
  return state;
}

void ExpectSame(const FloatingPoint& before, const FloatingPoint& after) {
  EXPECT_EQ(after.x87, before.x87) << std::hex << "x87 control word";
  EXPECT_EQ(after.mxcsr & 0xFFC0u, before.mxcsr & 0xFFC0u) << std::hex << "MXCSR controls";
  EXPECT_EQ(std::memcmp(&after.third, &before.third, 10), 0) << "x87 arithmetic";
  EXPECT_EQ(after.returnedThird, before.returnedThird) << "a returned double";
}
#elif defined(_WIN32) && defined(__aarch64__)
// On ARM64 the host's state is FPCR (its controls; FPSR holds only sticky flags), and its
// arithmetic must still round to nearest and keep subnormals (the checks the frame tests run).
struct FloatingPoint {
  FloatingPointState controls{};
};

FloatingPoint Capture() { return FloatingPoint{ReadFloatingPointState()}; }

void ExpectSame(const FloatingPoint& before, const FloatingPoint& after) {
  EXPECT_EQ(after.controls.fpcr, before.controls.fpcr) << std::hex << "FPCR";
  EXPECT_STREQ(CheckTenthRoundsToNearest(), nullptr);
  EXPECT_STREQ(CheckSubnormalKept(), nullptr);
}
#else
struct FloatingPoint {};
FloatingPoint Capture() { return {}; }
void ExpectSame(const FloatingPoint&, const FloatingPoint&) {}
#endif

// The fault-point table (fault_point_rows.h).
class FaultPointTest : public LookupTest, public testing::WithParamInterface<FaultPointRow> {};

TEST_P(FaultPointTest, EveryPointEndsInTheDefaultWithNothingHalfMadeReleased) {
  const FaultPointRow& c = GetParam();
  ScriptRow(c, *script_);
  long arraysAbandoned = 0;
  long elementsAbandoned = 0;
  long n = 1;
  for (; n <= kMostPoints; ++n) {
    SCOPED_TRACE(testing::Message() << "fault after step " << n);
    const FloatingPoint before = Capture();
    const long stepsBefore = script_->Steps();
    long reached = 0;
    std::string answered;
    {
      script_->FaultAfterStep(n);
      ClearedVariant answer(Ask(c.name, kFive));
      reached = script_->Steps() - stepsBefore;
      script_->FaultAfterStep(0);  // before the answer is let go
      answered = DescribeVariant(answer.value);
    }
    ExpectSame(before, Capture());
    if (reached < n) {
      // The lookup took fewer steps than n: nothing faulted, and it answers.
      EXPECT_EQ(answered, c.expected) << "unfaulted";
      break;
    }
    EXPECT_EQ(answered, kFaultPointDefaultText);
    EXPECT_TRUE(script_->ReleaseOrphans()) << "the host released what the component half made";
    const scripted::ArrayLeftovers left = script_->ReclaimArrayLeftovers();
    EXPECT_TRUE(left.untouched) << "the host went on with an array after a fault in it";
    arraysAbandoned += left.arrays;
    elementsAbandoned += left.elements;
    ExpectAllReleased();
    if (HasFailure()) {
      return;  // one broken point is enough to read
    }
  }
  EXPECT_GT(n, 1) << "no lookup reached a step to fault after";
  EXPECT_LE(n, kMostPoints) << "a lookup never stopped reaching new steps";
  EXPECT_TRUE(script_->ReleaseOrphans());
  EXPECT_EQ(arraysAbandoned, c.arraysAbandoned) << "arrays abandoned half destroyed";
  EXPECT_EQ(elementsAbandoned, c.elementsAbandoned) << "elements abandoned in them";
  ExpectAllReleased();
}

INSTANTIATE_TEST_SUITE_P(Points, FaultPointTest, testing::ValuesIn(kFaultPointRows),
                         RowName<FaultPointRow>);

}  // namespace
}  // namespace lookup_test
