// Each step of a lookup failing in turn: every allocation, every VariantCopy, every
// GetIDsOfNames and Invoke the component receives, the creation, the ProgID, COM itself. For
// each lookup and each point the host gets one of the answers its row allows: the default, or
// VT_ERROR carrying the failure when the copy of the default was what failed. Every string and
// object made on the way is released; in the sanitizer build LeakSanitizer checks the rest of
// the heap. Every step of these lookups is one the answer depends on (a failed argument copy
// reaches the component as VT_ERROR, which it refuses), so no fault may leave the real answer
// standing: that would mean a failure was taken for success.
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lookup/connection_property.h"
#include "tests/fault_sweep/sweep_fixture.h"
#include "tests/support/test_values.h"

namespace fault_sweep {
namespace {

using namespace lookup_cases;
using scripted::Script;
using scripted::Value;
using tarvolin::query::DescribeVariant;

// What a faulted VariantCopy answers: a code that no other step of these lookups gives, so a
// VT_ERROR carrying it can only be a copy's own failure passed on. It fails with E_OUTOFMEMORY
// as well, the failure a copy most often has.
constexpr HRESULT kInjectedCopyFailure = E_ACCESSDENIED;

// A step of a lookup that the stand-in or the component can fail. Counted kinds fail their
// n-th event from the next call on, for n = 1, 2, ... until a call no longer reaches an n-th
// one; the others are one condition that holds for one call. The S_FALSE kinds: a success
// code other than S_OK fails a call just the same.
struct FaultKind {
  const char* name;
  HRESULT failure;                                                // what the failed step answers
  void (*arm)(Script& script, std::uint64_t n, HRESULT failure);  // n = 0 disarms
  std::uint64_t (*count)(const Script& script);                   // null: a one-point condition
  bool onlyWithTheComponent;  // only lookups that create the component reach it
  bool mayFailTheDefaultsCopy;
  bool onThreadWithoutCom;
};

// Counted kinds: how many events this thread (or the component) has seen, and failing the
// n-th from now on.
std::uint64_t Allocations(const Script&) { return standin::AllocationCount(); }
std::uint64_t Copies(const Script&) { return standin::VariantCopyCount(); }
std::uint64_t NameLookups(const Script& s) { return s.NameLookups().size(); }
std::uint64_t Invokes(const Script& s) { return s.Invokes().size(); }
void FailAllocation(Script&, std::uint64_t n, HRESULT) { standin::FailNthAllocation(n); }
void FailCopy(Script&, std::uint64_t n, HRESULT failure) {
  standin::FailNthVariantCopy(n, failure);
}
void FailNameLookup(Script& s, std::uint64_t n, HRESULT failure) {
  s.FailNthNameLookup(static_cast<long>(n), failure);
}
void FailInvoke(Script& s, std::uint64_t n, HRESULT failure) {
  s.FailNthInvoke(static_cast<long>(n), failure);
}
std::uint64_t ComponentSteps(const Script& s) { return static_cast<std::uint64_t>(s.Steps()); }
void FaultAfterStep(Script& s, std::uint64_t n, HRESULT) { s.FaultAfterStep(static_cast<long>(n)); }

const FaultKind kFaultKinds[] = {
    {"allocation", E_OUTOFMEMORY, &FailAllocation, &Allocations, false, true, false},
    {"VariantCopy", kInjectedCopyFailure, &FailCopy, &Copies, false, true, false},
    {"VariantCopy E_OUTOFMEMORY", E_OUTOFMEMORY, &FailCopy, &Copies, false, true, false},
    {"GetIDsOfNames", DISP_E_UNKNOWNNAME, &FailNameLookup, &NameLookups, true, false, false},
    {"GetIDsOfNames S_FALSE", S_FALSE, &FailNameLookup, &NameLookups, true, false, false},
    {"Invoke", DISP_E_EXCEPTION, &FailInvoke, &Invokes, true, false, false},
    {"Invoke S_FALSE", S_FALSE, &FailInvoke, &Invokes, true, false, false},
    // The component's own code faults after each of its side effects in turn (writing a tag,
    // a value, a pointer; making a string or an object; its last Release).
    {"component fault", E_UNEXPECTED, &FaultAfterStep, &ComponentSteps, true, false, false},
    {"creation refused", REGDB_E_CLASSNOTREG,
     [](Script& s, std::uint64_t n, HRESULT failure) { s.RefuseCreation(n == 0 ? S_OK : failure); },
     nullptr, false, false, false},
    {"ProgID not registered", CO_E_CLASSSTRING,
     [](Script& s, std::uint64_t n, HRESULT) {
       if (n == 0) {
         scripted::RegisterWithStandIn(tarvolin::kSharePropsProgId, s.shared_from_this());
       } else {
         standin::UnregisterAllClasses();
       }
     },
     nullptr, false, false, false},
    {"COM not initialised", CO_E_NOTINITIALIZED, [](Script&, std::uint64_t, HRESULT) {}, nullptr,
     false, false, true},
};

constexpr std::uint64_t kMostPoints = 100;

// The default's copy failed: for want of memory (an allocation, or VariantCopy saying so), or
// VariantCopy refused it.
const char* const kCopyOutOfMemory = "VT_ERROR 0x8007000E";
const char* const kCopyRefused = "VT_ERROR 0x80070005";  // kInjectedCopyFailure

// The cases' integer default, 0x5EED, as the host sees it.
const char* const kIntegerDefaultText = "VT_I4 24301";

struct SweepRow {
  const LookupCase* lookup;
  // Every answer the host may get when a step of the call failed. Where the lookup copies the
  // default even when nothing fails, that copy can be the failed step, and its failure shows.
  std::set<std::string> whenFaulted;
};

// Rows print as their case's label, in test names and failures.
void PrintTo(const SweepRow& row, std::ostream* out) { *out << row.lookup->label; }

// Lookups only the sweep makes. An object answer: the component's object with the host's own
// reference, or nothing of it.
const LookupCase kObjectAnswer{"ObjectAnswer",
                               "Session",
                               nullptr,
                               true,
                               [](Script& s) { s.Answer(WIDE("Session"), Value::NewObject()); },
                               "VT_DISPATCH (object)"};

// SubIDs that are not the privileged one, with a LogStatus of the component's own. Had the
// comparand been made at run time, a failed allocation would have left it a null string or
// VT_ERROR E_OUTOFMEMORY, and an empty or equally failed SubID would have matched it:
// LogStatus = 1 for a process without the privileged SubID. Whatever fails, such a SubID never
// decides.
constexpr const char* kFromComponent = "VT_BSTR \"from component\"";

void AnswerLogStatus(Script& s, Value subId) {
  s.Answer(WIDE("SubID"), std::move(subId));
  s.Answer(WIDE("LogStatus"), Value::Text(WIDE("from component")));
}

const LookupCase kNotSuper[] = {
    {"SubIdCapitalised", "LogStatus", nullptr, true,
     [](Script& s) { AnswerLogStatus(s, Value::Text(WIDE("Super"))); }, kFromComponent},
    {"SubIdEmptyString", "LogStatus", nullptr, true,
     [](Script& s) { AnswerLogStatus(s, Value::Text(WIDE(""))); }, kFromComponent},
    {"SubIdNullString", "LogStatus", nullptr, true,
     [](Script& s) { AnswerLogStatus(s, Value::NullText()); }, kFromComponent},
    {"SubIdOutOfMemoryError", "LogStatus", nullptr, true,
     [](Script& s) { AnswerLogStatus(s, Value::Error(E_OUTOFMEMORY)); }, kFromComponent},
    {"SubIdEmpty", "LogStatus", nullptr, true,
     [](Script& s) { AnswerLogStatus(s, Value::Empty()); }, kFromComponent},
};

// Every lookup with what a fault may leave the host: the default (the integer one unless the
// case says otherwise); and the failure of the default's copy where the lookup copies it
// unfaulted.
std::vector<SweepRow> Rows() {
  std::vector<SweepRow> rows = {
      {&kStringAnswer, {kIntegerDefaultText}},
      {&kObjectAnswer, {kIntegerDefaultText}},
      {&kEmptyAnswer, {"VT_BSTR \"fallback\"", kCopyOutOfMemory, kCopyRefused}},
      {&kFailingCall, {"VT_BSTR \"fallback\"", kCopyOutOfMemory, kCopyRefused}},
      {&kNotRegistered, {"VT_BSTR \"fallback\"", kCopyOutOfMemory, kCopyRefused}},
      {&kLogStatusDecided, {kIntegerDefaultText}},
      {&kLogStatusUndecided, {kIntegerDefaultText}},
  };
  // A faulted call never decides on any of these SubIDs: the default, never VT_I4 1.
  for (const LookupCase& notSuper : kNotSuper) {
    rows.push_back({&notSuper, {kIntegerDefaultText}});
  }
  return rows;
}

class FaultSweepTest : public LookupCaseTest<SweepRow> {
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

    const std::string answered = DescribeVariant(answer);
    if (reached >= n) {
      EXPECT_EQ(GetParam().whenFaulted.count(answered), 1u) << "answered " << answered;
      if (answer.vt == VT_ERROR) {
        // Only the default's own copy may fail where the host sees it: as the call's last
        // event of the kind (nothing came after it), with the failure of that event.
        EXPECT_TRUE(kind.mayFailTheDefaultsCopy && reached == n &&
                    answered == DescribeVariant(scripted::ErrorVariant(kind.failure)))
            << "answered " << answered;
      }
    } else {
      EXPECT_EQ(answered, Case().answer) << "unfaulted";
    }
    VariantClear(&answer);
    // What the component half made when it faulted is its own: the lookup never released it.
    EXPECT_TRUE(script_->ReleaseOrphans());
    ExpectAllReleased();
    return reached >= n;
  }
};

TEST_P(FaultSweepTest, EveryPointEndsInAnAllowedAnswerWithNothingLeft) {
  for (const FaultKind& kind : kFaultKinds) {
    if (kind.count == nullptr) {
      FailOnePoint(kind, 1);
    } else {
      std::uint64_t n = 1;
      while (n <= kMostPoints && FailOnePoint(kind, n)) {
        ++n;
      }
      EXPECT_LE(n, kMostPoints) << kind.name << ": a call never stopped reaching new points";
      // A sweep that failed nothing would pass whatever the lookup does.
      if (Case().registered || !kind.onlyWithTheComponent) {
        EXPECT_GT(n, 1u) << kind.name << ": no call reached a point to fail";
      }
    }
    if (testing::Test::HasFailure()) {
      return;  // one broken point is enough to read
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lookups, FaultSweepTest, testing::ValuesIn(Rows()), RowName<SweepRow>);

}  // namespace
}  // namespace fault_sweep
