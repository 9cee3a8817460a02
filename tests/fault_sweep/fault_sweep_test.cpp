// Each step of a lookup failing in turn: every allocation, every VariantCopy, every
// GetIDsOfNames and Invoke the component receives, the creation, the ProgID, COM itself. For
// each lookup case and each point the host gets its default, or VT_ERROR when the copy of the
// default was what failed, and every string and object made on the way is released; in the
// sanitizer build LeakSanitizer checks the rest of the heap. Every step of these lookups is
// one the answer depends on (a failed argument copy reaches the component as VT_ERROR, which
// it refuses), so no fault may leave the real answer standing: that would mean a failure was
// taken for success.
#include <cstdint>
#include <ostream>
#include <thread>

#include "lookup/connection_property.h"
#include "tests/support/test_values.h"
#include "tests/fault_sweep/sweep_fixture.h"

namespace fault_sweep {
namespace {

using namespace lookup_cases;
using scripted::Script;
using tarvolin::query::DescribeVariant;

// Counted kinds fail their n-th event from the next call on, for n = 1, 2, ... until a call
// no longer reaches an n-th one. The others are one condition that holds for one call. The
// S_FALSE rows: a success code other than S_OK fails a call just the same.
struct FaultKind {
  const char* name;
  HRESULT failure;  // what the failing platform call or component answers
  void (*arm)(Script& script, std::uint64_t n, HRESULT failure);  // n = 0 disarms
  std::uint64_t (*count)(const Script& script);                   // null: a one-point condition
  bool onThreadWithoutCom;
};

const FaultKind kFaultKinds[] = {
    {"allocation", E_OUTOFMEMORY,
     [](Script&, std::uint64_t n, HRESULT) { standin::FailNthAllocation(n); },
     [](const Script&) { return standin::AllocationCount(); }, false},
    {"VariantCopy", E_OUTOFMEMORY,
     [](Script&, std::uint64_t n, HRESULT failure) { standin::FailNthVariantCopy(n, failure); },
     [](const Script&) { return standin::VariantCopyCount(); }, false},
    {"GetIDsOfNames", DISP_E_UNKNOWNNAME,
     [](Script& s, std::uint64_t n, HRESULT failure) {
       s.FailNthNameLookup(static_cast<long>(n), failure);
     },
     [](const Script& s) { return static_cast<std::uint64_t>(s.NameLookups().size()); }, false},
    {"GetIDsOfNames S_FALSE", S_FALSE,
     [](Script& s, std::uint64_t n, HRESULT failure) {
       s.FailNthNameLookup(static_cast<long>(n), failure);
     },
     [](const Script& s) { return static_cast<std::uint64_t>(s.NameLookups().size()); }, false},
    {"Invoke", DISP_E_EXCEPTION,
     [](Script& s, std::uint64_t n, HRESULT failure) {
       s.FailNthInvoke(static_cast<long>(n), failure);
     },
     [](const Script& s) { return static_cast<std::uint64_t>(s.Invokes().size()); }, false},
    {"Invoke S_FALSE", S_FALSE,
     [](Script& s, std::uint64_t n, HRESULT failure) {
       s.FailNthInvoke(static_cast<long>(n), failure);
     },
     [](const Script& s) { return static_cast<std::uint64_t>(s.Invokes().size()); }, false},
    {"creation refused", E_ACCESSDENIED,
     [](Script& s, std::uint64_t n, HRESULT failure) { s.RefuseCreation(n == 0 ? S_OK : failure); },
     nullptr, false},
    {"ProgID not registered", CO_E_CLASSSTRING,
     [](Script& s, std::uint64_t n, HRESULT) {
       if (n == 0) {
         scripted::RegisterWithStandIn(tarvolin::kSharePropsProgId, s.shared_from_this());
       } else {
         standin::UnregisterAllClasses();
       }
     },
     nullptr, false},
    {"COM not initialised", CO_E_NOTINITIALIZED, [](Script&, std::uint64_t, HRESULT) {}, nullptr,
     true},
};

constexpr std::uint64_t kMostPoints = 100;

struct SweepRow {
  const LookupCase* lookup;
};

// Rows print as their case's label, in test names and failures.
void PrintTo(const SweepRow& row, std::ostream* out) { *out << row.lookup->label; }

class FailureSweepTest : public LookupCaseTest<SweepRow> {
 protected:
  VARIANT Call(const FaultKind& kind) {
    if (!kind.onThreadWithoutCom) {
      return GetConnectionProperty(Case().name, defaultValue_);
    }
    VARIANT answer;
    std::thread([&] { answer = GetConnectionProperty(Case().name, defaultValue_); }).join();
    return answer;
  }

  // One call with the n-th event of kind failing; true when the call reached it.
  bool FailOnePoint(const FaultKind& kind, std::uint64_t n) {
    SCOPED_TRACE(testing::Message() << kind.name << " " << n);
    const std::uint64_t before = kind.count == nullptr ? 0 : kind.count(*script_);
    kind.arm(*script_, n, kind.failure);
    VARIANT answer = Call(kind);
    const std::uint64_t reached = kind.count == nullptr ? n : kind.count(*script_) - before;
    kind.arm(*script_, 0, kind.failure);
    if (!Case().registered) {
      standin::UnregisterAllClasses();  // disarming must not register what the case lacks
    }

    if (reached >= n) {
      // The failing event was the last one of the call only when nothing (such as the copy
      // of the default) came after it: only then may the host see the failure itself.
      const bool failureShows = reached == n && answer.vt == VT_ERROR;
      const std::string failed = DescribeVariant(scripted::ErrorVariant(kind.failure));
      const std::string defaultCopy = DefaultAnswer();
      EXPECT_TRUE(IsExpected(answer, defaultCopy.c_str()) ||
                  (failureShows && IsExpected(answer, failed.c_str())))
          << "answered " << DescribeVariant(answer);
    } else {
      EXPECT_TRUE(IsExpected(answer, Case().answer))
          << "unfaulted: " << DescribeVariant(answer) << ", not " << Case().answer;
    }
    VariantClear(&answer);
    ExpectAllReleased();
    return reached >= n;
  }

  std::string DefaultAnswer() const {
    VARIANT defaultValue = MakeDefault(Case());
    const std::string described = DescribeVariant(defaultValue);
    VariantClear(&defaultValue);
    return described;
  }
};

TEST_P(FailureSweepTest, EveryPointEndsInADefinedAnswerWithNothingLeft) {
  for (const FaultKind& kind : kFaultKinds) {
    if (kind.count == nullptr) {
      FailOnePoint(kind, 1);
      continue;
    }
    std::uint64_t n = 1;
    while (n <= kMostPoints && FailOnePoint(kind, n)) {
      ++n;
    }
    EXPECT_LE(n, kMostPoints) << kind.name << ": a call never stopped reaching new points";
    if (testing::Test::HasFailure()) {
      return;  // one broken point is enough to read
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lookups, FailureSweepTest,
                         testing::Values(SweepRow{&kStringAnswer}, SweepRow{&kEmptyAnswer},
                                         SweepRow{&kLogStatusDecided}, SweepRow{&kFailingCall},
                                         SweepRow{&kNotRegistered}, SweepRow{&kLogStatusUndecided}),
                         CaseName<SweepRow>);

}  // namespace
}  // namespace fault_sweep
