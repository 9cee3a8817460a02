// Faults inside the component, seen from a host process: Tarvolin.DLL loaded with
// LoadLibrary asks the scripted ShareProps server (scripted_share_props.dll, activated by COM
// from the prefix's registry), which faults inside its class factory, inside Invoke, or
// inside the Release of an object it handed out. Each lookup ends in the default, the host
// lives on, every object is released, and the next lookup answers again.
#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <cwchar>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>

#include "platform_api.h"
#include "tests/lookup/log_status_table.h"
#include "tests/support/row_names.h"
#include "tests/support/script_fixture.h"
#include "tests/support/scripted_component.h"
#include "tests/support/test_values.h"
#include "tests/wine/fault_containment/floating_point_checks.h"
#include "tests/wine/fault_containment/unwinder_throw.h"
#include "tests/wine/host/host_modules.h"
#include "tests/wine/host/marked_call.h"

namespace {

using scripted::ClearedVariant;
using scripted::Narrow;
using scripted::Script;
using scripted::Value;

constexpr DWORD kRaisedCode = 0xE0DE7A11u;

struct FaultCase {
  const char* what;
  ScriptedServerFault inCreateInstance;
  ScriptedServerFault inInvoke;
  const WCHAR* faultingProperty;  // empty: every GetProperty call
  const char* asked;
  long componentsMade;
  size_t invokesReached;           // GetProperty calls that got past the fault to the object
  DWORD raisedCode = kRaisedCode;  // what kScriptedRaiseException raises
};

const FaultCase kFaultCases[] = {
    {"an access violation inside Invoke", kScriptedNoFault, kScriptedAccessViolation, L"", "Region",
     1, 0},
    {"RaiseException inside Invoke", kScriptedNoFault, kScriptedRaiseException, L"", "Region", 1,
     0},
    {"an access violation inside the class factory", kScriptedAccessViolation, kScriptedNoFault,
     L"", "Region", 0, 0},
    {"RaiseException inside the class factory", kScriptedRaiseException, kScriptedNoFault, L"",
     "Region", 0, 0},
    // The C++ unwinders' throw code, but no object: a fault like any other, on every build. Were
    // it continued, the component would go on to answer.
    // An MSVC-built component's C++ exception, which no runtime of this process would catch.
    {"an MSVC C++ throw inside Invoke", kScriptedNoFault, kScriptedMsvcCxxThrow, L"", "Region", 1,
     0},
    {"RaiseException of the unwinders' throw code with no parameter inside Invoke",
     kScriptedNoFault, kScriptedRaiseException, L"", "Region", 1, 0, UNWINDER_THROW_CODE},
    // The override's SubID call faults: "LogStatus" is never asked.
    {"an access violation while LogStatus asks for the SubID", kScriptedNoFault,
     kScriptedAccessViolation, L"SubID", "LogStatus", 1, 0},
    // The SubID doesn't match, so LogStatus is asked on the same component, and faults.
    {"an access violation when LogStatus itself is asked", kScriptedNoFault,
     kScriptedAccessViolation, L"LogStatus", "LogStatus", 1, 1},
};

// Cases print as their description, in test names and failures.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.what; }

// The exceptions dispatched on this thread while it lives: a vectored handler sees each one
// first, also a fault that something then stopped. A row's component faults once; a second
// one is a fault of something else on the component's (a handler reading its record).
class ExceptionsOnThisThread {
 public:
  ExceptionsOnThisThread() {
    thread_ = GetCurrentThreadId();
    count_ = 0;
    handler_ = AddVectoredExceptionHandler(1, CountOne);
  }
  ~ExceptionsOnThisThread() { RemoveVectoredExceptionHandler(handler_); }
  ExceptionsOnThisThread(const ExceptionsOnThisThread&) = delete;
  ExceptionsOnThisThread& operator=(const ExceptionsOnThisThread&) = delete;

  long Count() const { return count_; }

 private:
  static LONG WINAPI CountOne(EXCEPTION_POINTERS*) {
    if (GetCurrentThreadId() == thread_) {
      ++count_;
    }
    return EXCEPTION_CONTINUE_SEARCH;
  }

  static inline DWORD thread_ = 0;
  static inline std::atomic<long> count_{0};
  void* handler_ = nullptr;
};

// The host's modules, the server's script and its faults; at tear-down, the check that every
// object the server made was released.
class ServerFixture : public testing::Test, protected scripted::ScriptFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(modules_.getConnectionProperty, nullptr) << "Tarvolin.DLL or its entry is missing";
    ASSERT_NE(modules_.configureServer, nullptr) << "the scripted server isn't registered";
    ASSERT_NE(modules_.serverCounts, nullptr);
  }

  void TearDown() override {
    if (modules_.configureServer != nullptr) {
      modules_.configureServer(nullptr);
    }
    ExpectAllReleased();
  }

  void Configure(ScriptedServerFault inCreateInstance, ScriptedServerFault inInvoke,
                 const WCHAR* faultingProperty,
                 ScriptedServerFault inComponentRelease = kScriptedNoFault,
                 ScriptedServerFault inAnswerRelease = kScriptedNoFault,
                 DWORD raisedCode = kRaisedCode) {
    ScriptedServerConfiguration configuration = host::ServedBy(*script_);
    configuration.faultInCreateInstance = inCreateInstance;
    configuration.faultInInvoke = inInvoke;
    std::wcsncpy(configuration.faultingProperty, faultingProperty,
                 std::size(configuration.faultingProperty) - 1);
    configuration.raisedCode = raisedCode;
    configuration.faultInComponentRelease = inComponentRelease;
    configuration.faultInAnswerRelease = inAnswerRelease;
    modules_.configureServer(&configuration);
  }

  // The same host, the same thread, the server no longer faulting: answered again. The
  // lookup asks a script of its own, which script_ names from then on.
  void ExpectTheNextLookupAnswers() {
    script_ = std::make_shared<Script>();
    script_->Answer(WIDE("Region"), Value::Text(WIDE("eu-west")));
    Configure(kScriptedNoFault, kScriptedNoFault, L"");
    ClearedVariant answer(modules_.getConnectionProperty("Region", scripted::IntegerVariant(5)));
    ASSERT_EQ(answer.value.vt, VT_BSTR);
    EXPECT_EQ(Narrow(answer.value.bstrVal), "eu-west");
  }

  const host::Modules& modules_ = host::LoadedModules();
};

class HostFaultTest : public ServerFixture, public testing::WithParamInterface<FaultCase> {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    script_->Answer(WIDE("Region"), Value::Text(WIDE("eu-west")));
    script_->Answer(WIDE("LogStatus"), Value::Text(WIDE("verbose")));
    script_->Answer(WIDE("SubID"),
                    Value::Text(std::wcscmp(GetParam().faultingProperty, L"LogStatus") == 0
                                    ? WIDE("plain")
                                    : lookup_test::kDecidingSubId));
  }
};

TEST_P(HostFaultTest, EndsInTheDefaultAndTheNextLookupAnswers) {
  const FaultCase& c = GetParam();
  const VARIANT fallback = scripted::IntegerVariant(5);

  Configure(c.inCreateInstance, c.inInvoke, c.faultingProperty, kScriptedNoFault, kScriptedNoFault,
            c.raisedCode);
  {
    const ExceptionsOnThisThread dispatched;
    ClearedVariant answer(modules_.getConnectionProperty(c.asked, fallback));
    EXPECT_EQ(answer.value.vt, VT_I4);
    EXPECT_EQ(answer.value.lVal, 5);
    EXPECT_EQ(dispatched.Count(), 1) << "the component's fault, and nothing else's";
  }
  EXPECT_EQ(modules_.serverCounts().createInstanceCalls, 1);
  EXPECT_EQ(script_->Counts().created, c.componentsMade);
  EXPECT_EQ(script_->Invokes().size(), c.invokesReached);
  ExpectAllReleased();

  ExpectTheNextLookupAnswers();
}

INSTANTIATE_TEST_SUITE_P(Faults, HostFaultTest, testing::ValuesIn(kFaultCases),
                         table_rows::RowName<FaultCase>);

// Releasing an object that came from the component runs the component's code as much as a
// call does: on every path where the library lets go of one, a fault there is contained.
struct ReleaseFaultCase {
  const char* what;
  ScriptedServerFault inComponentRelease;
  ScriptedServerFault inAnswerRelease;
  void (*script)(Script& script);
  const char* asked;
};

const ReleaseFaultCase kReleaseFaultCases[] = {
    {"the SubID object is released before LogStatus is asked", kScriptedNoFault,
     kScriptedAccessViolation, [](Script& s) { s.Answer(WIDE("SubID"), Value::NewObject()); },
     "LogStatus"},
    {"an object answered beside a failed Invoke", kScriptedNoFault, kScriptedAccessViolation,
     [](Script& s) { s.Answer(WIDE("Region"), Value::NewObject(), DISP_E_EXCEPTION); }, "Region"},
    {"an object answer dropped when the component's Release faults", kScriptedRaiseException,
     kScriptedAccessViolation, [](Script& s) { s.Answer(WIDE("Region"), Value::NewObject()); },
     "Region"},
    {"the component's Release after a string answer", kScriptedAccessViolation, kScriptedNoFault,
     [](Script& s) { s.Answer(WIDE("Region"), Value::Text(WIDE("eu-west"))); }, "Region"},
};

void PrintTo(const ReleaseFaultCase& c, std::ostream* out) { *out << c.what; }

class ReleaseFaultTest : public ServerFixture,
                         public testing::WithParamInterface<ReleaseFaultCase> {};

TEST_P(ReleaseFaultTest, EndsInTheDefaultAndTheNextLookupAnswers) {
  const ReleaseFaultCase& c = GetParam();
  c.script(*script_);
  Configure(kScriptedNoFault, kScriptedNoFault, L"", c.inComponentRelease, c.inAnswerRelease);
  {
    ClearedVariant answer(modules_.getConnectionProperty(c.asked, scripted::IntegerVariant(5)));
    EXPECT_EQ(answer.value.vt, VT_I4);
    EXPECT_EQ(answer.value.lVal, 5);
  }
  ExpectAllReleased();
  ExpectTheNextLookupAnswers();
}

INSTANTIATE_TEST_SUITE_P(Releases, ReleaseFaultTest, testing::ValuesIn(kReleaseFaultCases),
                         table_rows::RowName<ReleaseFaultCase>);

// Whatever way the component ends its call, the host finds its CPU as it had it: every
// register the callee must keep, and its own floating-point controls (rounding upward here,
// neither the default nor what a faulting component leaves).
struct HostStateCase {
  const char* what;
  ScriptedServerFault inInvoke;
  ScriptedServerFault inComponentRelease;
  bool answered;
};

const HostStateCase kHostStateCases[] = {
    {"the answer", kScriptedNoFault, kScriptedNoFault, true},
    {"an access violation inside Invoke", kScriptedAccessViolation, kScriptedNoFault, false},
    {"RaiseException inside Invoke", kScriptedRaiseException, kScriptedNoFault, false},
    {"an MSVC C++ throw inside Invoke", kScriptedMsvcCxxThrow, kScriptedNoFault, false},
    {"a fault inside Invoke with the floating-point controls changed", kScriptedFloatingPointFault,
     kScriptedNoFault, false},
    {"an access violation in the component's last Release", kScriptedNoFault,
     kScriptedAccessViolation, false},
};

void PrintTo(const HostStateCase& c, std::ostream* out) { *out << c.what; }

class HostStateTest : public ServerFixture, public testing::WithParamInterface<HostStateCase> {};

TEST_P(HostStateTest, TheHostsRegistersAndFloatingPointControlsSurvive) {
  const HostStateCase& c = GetParam();
  script_->Answer(WIDE("Region"), Value::Text(WIDE("eu-west")));
  Configure(kScriptedNoFault, c.inInvoke, L"", c.inComponentRelease);

  const int rounding = std::fegetround();
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  const FloatingPointState before = ReadFloatingPointState();
  VARIANT fallback = scripted::IntegerVariant(5);
  VARIANT result;
  result.vt = VT_ERROR;
  const unsigned changed =
      CallLookupMarked(modules_.getConnectionProperty, "Region", &fallback, &result);
  const FloatingPointState after = ReadFloatingPointState();
#if !defined(__aarch64__)
  const char* const x87Stack = CheckX87StackEmpty();
#endif
  std::fesetround(rounding);

  ClearedVariant answer(result);
  if (c.answered) {
    ASSERT_EQ(answer.value.vt, VT_BSTR);
    EXPECT_EQ(Narrow(answer.value.bstrVal), "eu-west");
  } else {
    EXPECT_EQ(answer.value.vt, VT_I4);
    EXPECT_EQ(answer.value.lVal, 5);
  }
  EXPECT_EQ(ChangedRegisters(changed), "");
  EXPECT_STREQ(CheckFloatingPointControls(&before, &after), nullptr);
#if !defined(__aarch64__)
  EXPECT_STREQ(x87Stack, nullptr);
#endif
  ExpectTheNextLookupAnswers();
}

INSTANTIATE_TEST_SUITE_P(Endings, HostStateTest, testing::ValuesIn(kHostStateCases),
                         table_rows::RowName<HostStateCase>);

}  // namespace
