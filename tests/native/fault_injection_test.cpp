// Every allocation and every VariantCopy that a lookup makes, failed in turn: the host gets the
// answer, its default, or VT_ERROR carrying the failure of the default's copy, and never
// anything else; whatever was made on the way is released.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <ostream>

#include "tests/native/lookup_fixture.h"

namespace lookup_test {
namespace {

using scripted::ClearedVariant;
using scripted::Script;
using scripted::Value;

// A failure code that nothing but the injected VariantCopy fault produces here.
constexpr HRESULT kInjectedCopyFailure = E_ACCESSDENIED;

// A kind of fault the stand-in injects: arm it for the n-th event from now (0 disarms), and
// count those events.
struct FaultKind {
  const char* name;
  void (*arm)(std::uint64_t n);
  std::uint64_t (*count)();
};

const FaultKind kFaultKinds[] = {
    {"allocation", [](std::uint64_t n) { standin::FailNthAllocation(n); },
     &standin::AllocationCount},
    {"VariantCopy", [](std::uint64_t n) { standin::FailNthVariantCopy(n, kInjectedCopyFailure); },
     &standin::VariantCopyCount},
};

constexpr std::uint64_t kMostFaults = 200;

class FaultTest : public LookupTest {
 protected:
  // Asks for name with the n-th fault of kind armed, for n = 1, 2, ... until a call reaches
  // no armed fault, checking after each call that everything was released. Returns the
  // answers in order; the last is the unfaulted one.
  std::vector<std::string> Sweep(const FaultKind& kind, const char* name,
                                 const VARIANT& defaultValue) {
    std::vector<std::string> answers;
    for (std::uint64_t n = 1; n <= kMostFaults; ++n) {
      const std::uint64_t before = kind.count();
      kind.arm(n);
      const VARIANT answer = GetConnectionProperty(name, defaultValue);
      const bool reached = kind.count() - before >= n;
      kind.arm(0);
      {
        ClearedVariant held(answer);
        answers.push_back(Describe(held.value));
      }
      ExpectAllReleased();
      if (!reached) {
        return answers;
      }
    }
    ADD_FAILURE() << "more than " << kMostFaults << " " << kind.name << " faults";
    return answers;
  }
};

struct SweepCase {
  const char* label;
  std::function<void(Script&)> script;
  const char* name;
  const char* defaultText;  // null: VT_I4 5
  const char* expected;
  std::set<std::string> alsoAllowed;
};

// Cases print as their label, in test names and failures.
void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.label; }

class FaultSweepTest : public FaultTest, public testing::WithParamInterface<SweepCase> {};

TEST_P(FaultSweepTest, EachFaultEndsInTheAnswerOrTheDefault) {
  const SweepCase& c = GetParam();
  c.script(*script_);
  ClearedVariant defaultValue(c.defaultText == nullptr ? scripted::IntegerVariant(5)
                                                       : scripted::TextVariant(c.defaultText));
  stringsAtStart_ = standin::LiveStringCount();  // the default is the test's own
  for (const FaultKind& kind : kFaultKinds) {
    SCOPED_TRACE(kind.name);
    const std::vector<std::string> answers = Sweep(kind, c.name, defaultValue.value);
    ASSERT_GE(answers.size(), 2u) << "no fault was reached";
    EXPECT_EQ(answers.back(), c.expected);
    for (std::size_t n = 0; n + 1 < answers.size(); ++n) {
      EXPECT_TRUE(answers[n] == c.expected || c.alsoAllowed.count(answers[n]) == 1)
          << "fault " << n + 1 << " gave " << answers[n];
    }
  }
  EXPECT_EQ(Describe(defaultValue.value), c.defaultText == nullptr
                                              ? "VT_I4 5"
                                              : "VT_BSTR \"" + std::string(c.defaultText) + "\"");
}

const OLECHAR* const kSubId = WIDE("SubID");
const OLECHAR* const kLogStatus = WIDE("LogStatus");

INSTANTIATE_TEST_SUITE_P(
    Lookups, FaultSweepTest,
    testing::Values(SweepCase{"StringAnswer",
                              [](Script& s) {
                                s.Answer(WIDE("Region"), Value::Text(WIDE("eu-west")));
                              },
                              "Region",
                              nullptr,
                              "VT_BSTR \"eu-west\"",
                              {"VT_I4 5"}},
                    SweepCase{"ObjectAnswer",
                              [](Script& s) { s.Answer(WIDE("Session"), Value::NewObject()); },
                              "Session",
                              nullptr,
                              "VT_DISPATCH object",
                              {"VT_I4 5"}},
                    // The one failure a host can see: its default could not be copied.
                    SweepCase{"EmptyAnswerWithAStringDefault",
                              [](Script&) {},
                              "Region",
                              "fallback",
                              "VT_BSTR \"fallback\"",
                              {"VT_ERROR 0x8007000E", "VT_ERROR 0x80070005"}},
                    SweepCase{"FailedCallWithAStringDefault",
                              [](Script& s) { s.Fail(WIDE("Region"), DISP_E_EXCEPTION); },
                              "Region",
                              "fallback",
                              "VT_BSTR \"fallback\"",
                              {"VT_ERROR 0x8007000E", "VT_ERROR 0x80070005"}},
                    SweepCase{"LogStatusDecided",
                              [](Script& s) {
                                s.Answer(kSubId, Value::Text(WIDE("super")));
                                s.Answer(kLogStatus, Value::Text(WIDE("from component")));
                              },
                              "LogStatus",
                              nullptr,
                              "VT_I4 1",
                              {"VT_I4 5"}},
                    SweepCase{"LogStatusUndecided",
                              [](Script& s) {
                                s.Answer(kSubId, Value::Text(WIDE("Super")));
                                s.Answer(kLogStatus, Value::Text(WIDE("from component")));
                              },
                              "LogStatus",
                              nullptr,
                              "VT_BSTR \"from component\"",
                              {"VT_I4 5"}}),
    [](const testing::TestParamInfo<SweepCase>& info) { return info.param.label; });

// Had the comparand for "super" been made at run time, a failed allocation would have left it
// a null string (MakeWideString) or VT_ERROR E_OUTOFMEMORY (AssignWide), and an empty or
// equally failed SubID would have matched it: LogStatus = 1 for a process that isn't "super".
// Whatever fails, such a SubID never decides.
struct UnmadeComparandCase {
  const char* label;
  Value subId;
};

// Cases print as their label, in test names and failures.
void PrintTo(const UnmadeComparandCase& c, std::ostream* os) { *os << c.label; }

class UnmadeComparandTest : public FaultTest,
                            public testing::WithParamInterface<UnmadeComparandCase> {};

TEST_P(UnmadeComparandTest, AFailedAllocationNeverGrantsLogStatus) {
  script_->Answer(kSubId, GetParam().subId);
  script_->Answer(kLogStatus, Value::Text(WIDE("from component")));
  const VARIANT defaultValue = scripted::IntegerVariant(5);
  for (const FaultKind& kind : kFaultKinds) {
    SCOPED_TRACE(kind.name);
    const std::vector<std::string> answers = Sweep(kind, "LogStatus", defaultValue);
    ASSERT_GE(answers.size(), 2u) << "no fault was reached";
    for (std::size_t n = 0; n < answers.size(); ++n) {
      EXPECT_TRUE(answers[n] == "VT_BSTR \"from component\"" || answers[n] == "VT_I4 5")
          << "fault " << n + 1 << " gave " << answers[n];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    SubIds, UnmadeComparandTest,
    testing::Values(UnmadeComparandCase{"EmptyString", Value::Text(WIDE(""))},
                    UnmadeComparandCase{"NullString", Value::NullText()},
                    UnmadeComparandCase{"OutOfMemoryError", Value::Error(E_OUTOFMEMORY)},
                    UnmadeComparandCase{"Empty", Value::Empty()}),
    [](const testing::TestParamInfo<UnmadeComparandCase>& info) { return info.param.label; });

}  // namespace
}  // namespace lookup_test
