// DispatchCaller against the scripted component: what reaches a component, in which order,
// and which failures come back.
#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "automation/dispatch_caller.h"
#include "automation/owned_dispatch.h"
#include "automation/owned_variant.h"
#include "tests/support/failing_record.h"
#include "tests/support/row_names.h"
#include "tests/support/scripted_component.h"
#include "tests/support/test_values.h"

namespace {

using scripted::ClearedVariant;
using scripted::InvokeCall;
using scripted::Narrow;
using scripted::Script;
using scripted::Value;
using tarvolin::DispatchCaller;
using tarvolin::OwnedBstr;
using tarvolin::OwnedDispatch;
using tarvolin::OwnedVariant;

class DispatchCallerTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(target_); }
  void TearDown() override {
    EXPECT_EQ(target_.Release(), S_OK);
    EXPECT_EQ(script_->Counts().live, 0);
  }

  // The failure that InvokeByName returned, or nothing when it succeeded.
  std::optional<HRESULT> Call(const OLECHAR* member, std::initializer_list<const VARIANT*> args,
                              VARIANT* result) {
    const HRESULT called =
        DispatchCaller().InvokeByName(target_, OwnedBstr(member), result, DISPATCH_METHOD, args);
    // Only S_OK becomes nullopt. S_FALSE and other success codes come back as values, which the
    // failure cases further down depend on.
    return called == S_OK ? std::nullopt : std::optional<HRESULT>(called);
  }

  std::optional<HRESULT> AskProperty(const char* name, VARIANT* result) {
    // The integer owns nothing and needs no clearing, while the name owns a BSTR that
    // ClearedVariant frees once the call is over. Both are listed in parameter order here; the
    // reversal is left to InvokeByName.
    const VARIANT processId = scripted::IntegerVariant(4242);
    ClearedVariant property(scripted::TextVariant(name));
    return Call(tarvolin::kGetPropertyMember, {&processId, &property.value}, result);
  }

  std::shared_ptr<Script> script_ = std::make_shared<Script>();
  OwnedDispatch target_{script_->NewDispatch()};
};

TEST_F(DispatchCallerTest, ArgumentsReachTheMemberInReverseOrder) {
  script_->Answer(WIDE("Region"), Value::Text(WIDE("eu-west")));
  OwnedVariant answer;
  EXPECT_EQ(AskProperty("Region", answer.Receive()), std::nullopt);

  // Asserted, not just expected, because bstrVal may be read only when the tag is VT_BSTR.
  ASSERT_EQ(answer.Get().vt, VT_BSTR);
  EXPECT_EQ(Narrow(answer.Get().bstrVal), "eu-west");

  const auto lookups = script_->NameLookups();
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(Narrow(lookups[0].name), "GetProperty");
  EXPECT_EQ(lookups[0].count, 1u);
  EXPECT_EQ(lookups[0].locale, LOCALE_USER_DEFAULT);
  EXPECT_TRUE(lookups[0].iidNull);

  const auto invokes = script_->Invokes();
  ASSERT_EQ(invokes.size(), 1u);
  const InvokeCall& call = invokes[0];
  EXPECT_EQ(call.member, scripted::kGetPropertyDispId);
  EXPECT_EQ(call.flags, DISPATCH_METHOD);
  EXPECT_EQ(call.locale, LOCALE_USER_DEFAULT);
  EXPECT_TRUE(call.iidNull);
  EXPECT_EQ(call.namedArgCount, 0u);
  ASSERT_EQ(call.argCount, 2u);
  // The name was passed second and arrives at index 0; 4242 was passed first and arrives at index
  // 1.
  EXPECT_EQ(call.args[0].vt, VT_BSTR);
  EXPECT_EQ(Narrow(call.args[0].text), "Region");
  EXPECT_EQ(call.args[1].vt, VT_I4);
  EXPECT_EQ(call.args[1].integer, 4242);
}

// Six arguments show that the reversal holds for longer lists than the two GetProperty takes.
// Values 1 to 6 go in, so rgvarg[0] must hold 6 and rgvarg[5] must hold 1.
TEST_F(DispatchCallerTest, LongArgumentListsKeepTheirOrder) {
  std::vector<VARIANT> values;
  for (LONG i = 1; i <= 6; ++i) {
    values.push_back(scripted::IntegerVariant(i));
  }
  OwnedVariant answer;
  // The component takes two parameters and says so; what matters is what it was given.
  EXPECT_EQ(Call(tarvolin::kGetPropertyMember,
                 {&values[0], &values[1], &values[2], &values[3], &values[4], &values[5]},
                 answer.Receive()),
            DISP_E_BADPARAMCOUNT);

  const auto invokes = script_->Invokes();
  ASSERT_EQ(invokes.size(), 1u);
  ASSERT_EQ(invokes[0].argCount, 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(invokes[0].args[i].integer, static_cast<LONG>(6 - i)) << "rgvarg[" << i << "]";
  }
}

// The parameter count error comes from the component, as the one recorded Invoke shows: an empty
// list is passed on and not refused beforehand.
TEST_F(DispatchCallerTest, NoArgumentsMeansAnEmptyArgumentList) {
  OwnedVariant answer;
  EXPECT_EQ(Call(tarvolin::kGetPropertyMember, {}, answer.Receive()), DISP_E_BADPARAMCOUNT);
  const auto invokes = script_->Invokes();
  ASSERT_EQ(invokes.size(), 1u);
  EXPECT_EQ(invokes[0].argCount, 0u);
}

TEST_F(DispatchCallerTest, TheCallersArgumentsStayAsTheyWere) {
  const VARIANT processId = scripted::IntegerVariant(7);
  ClearedVariant name(scripted::TextVariant("Region"));
  // Kept so that the test can tell the same string from an equal copy: after the call the argument
  // must still hold this very pointer with its text intact.
  const BSTR text = name.value.bstrVal;
  OwnedVariant answer;
  EXPECT_EQ(Call(tarvolin::kGetPropertyMember, {&processId, &name.value}, answer.Receive()),
            std::nullopt);
  EXPECT_EQ(name.value.vt, VT_BSTR);
  EXPECT_EQ(name.value.bstrVal, text);
  EXPECT_EQ(Narrow(name.value.bstrVal), "Region");
}

// An argument that cannot be copied does not stop the call. Its slot carries VT_ERROR with the
// copy's failure code, the other argument arrives as usual, and the component itself then answers
// DISP_E_TYPEMISMATCH. The bad value is the first parameter, so it is found at args[1].
TEST_F(DispatchCallerTest, ARefusedArgumentTravelsAsTheCopysError) {
  const VARIANT processId = scripted::MakeVariant(scripted::kRefusedTag);
  ClearedVariant name(scripted::TextVariant("Region"));
  OwnedVariant answer;
  EXPECT_EQ(Call(tarvolin::kGetPropertyMember, {&processId, &name.value}, answer.Receive()),
            DISP_E_TYPEMISMATCH);

  const auto invokes = script_->Invokes();
  ASSERT_EQ(invokes.size(), 1u);
  ASSERT_EQ(invokes[0].argCount, 2u);
  EXPECT_EQ(invokes[0].args[1].vt, VT_ERROR);
  EXPECT_EQ(invokes[0].args[1].integer, DISP_E_BADVARTYPE);
  EXPECT_EQ(Narrow(invokes[0].args[0].text), "Region");
}

// An argument whose copy fails part-way (tests/support/failing_record.h) is the caller's
// still: the member gets the copy's error in its place, and what the copy left of the
// caller's record is forgotten with the argument holders, never released.
TEST_F(DispatchCallerTest, AnArgumentWhoseCopyFailsIsNeverReleased) {
  for (const scripted::FailedCopyShape& shape : scripted::kFailedCopyShapes) {
    SCOPED_TRACE(shape.label);
    scripted::RecordDefault record(shape);
    const VARIANT processId = scripted::IntegerVariant(7);
    OwnedVariant answer;
    const std::size_t before = script_->Invokes().size();
    EXPECT_EQ(Call(tarvolin::kGetPropertyMember, {&processId, &record.Value()}, answer.Receive()),
              DISP_E_TYPEMISMATCH);
    const auto invokes = script_->Invokes();
    ASSERT_EQ(invokes.size(), before + 1);
    ASSERT_EQ(invokes.back().argCount, 2u);
    EXPECT_EQ(invokes.back().args[0].vt, VT_ERROR);
    EXPECT_EQ(invokes.back().args[0].integer, shape.copyFailure);
    EXPECT_EQ(invokes.back().args[1].vt, VT_I4);

    EXPECT_TRUE(record.ValueAsMade()) << "the caller's VARIANT changed";
    EXPECT_TRUE(record.RecordAsMade()) << "the caller's record changed";
    EXPECT_EQ(Narrow(record.Record().text), "the host's own");
    EXPECT_EQ(record.Info().ClearsOf(&record.Record()), 0) << "the caller's record was cleared";
    EXPECT_EQ(record.Info().References(), 1 + shape.referencesKept);
    record.DropKept(shape.referencesKept);
  }
}

// One way for a call to fail: script prepares the component, failure is the exact code the caller
// must see, and invoked tells whether the call gets past the name lookup to Invoke.
struct FailureCase {
  const char* label;
  std::function<void(Script&)> script;
  HRESULT failure;
  bool invoked;
};

// Cases print as their label, in test names and failures.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

// Combines the fixture's script and target with a parameter, so each case runs against a component
// of its own.
class DispatchCallerFailureTest : public DispatchCallerTest,
                                  public testing::WithParamInterface<FailureCase> {};

TEST_P(DispatchCallerFailureTest, AnythingButSOkIsReturnedUnchanged) {
  const FailureCase& c = GetParam();
  c.script(*script_);
  OwnedVariant answer;
  // The holder starts with a string so that the VT_EMPTY check below can pass only if that content
  // was dropped.
  answer.AssignText("stale");

  EXPECT_EQ(AskProperty("Region", answer.Receive()), c.failure);
  EXPECT_EQ(script_->NameLookups().size(), 1u);
  // The name is looked up once in each case, but Invoke may follow only when the lookup succeeded,
  // since otherwise there is no DISPID to call.
  EXPECT_EQ(script_->Invokes().size(), c.invoked ? 1u : 0u);
  if (!c.invoked) {
    // The old answer was cleared before anything was asked.
    EXPECT_EQ(answer.Get().vt, VT_EMPTY);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, DispatchCallerFailureTest,
    testing::Values(
        FailureCase{"UnknownMember", [](Script& s) { s.ForgetMembers(); }, DISP_E_UNKNOWNNAME,
                    false},
        FailureCase{"SFalse", [](Script& s) { s.Fail(WIDE("Region"), S_FALSE); }, S_FALSE, true},
        FailureCase{"OtherSuccessCode", [](Script& s) { s.Fail(WIDE("Region"), 2); }, 2, true},
        FailureCase{"Exception", [](Script& s) { s.Fail(WIDE("Region"), DISP_E_EXCEPTION); },
                    DISP_E_EXCEPTION, true},
        FailureCase{"ExceptionWithAnAnswer",
                    [](Script& s) {
                      // The component writes a string and fails in the same call. The failure must
                      // still come back, even though an answer is present.
                      s.Answer(WIDE("Region"), Value::Text(WIDE("partial")), DISP_E_EXCEPTION);
                    },
                    DISP_E_EXCEPTION, true}),
    table_rows::RowName<FailureCase>);

// Neither a ProgID that is not registered nor a holder without a string yields an object. Both
// show up only as a holder that tests false.
TEST(CreateObjectTest, AnUnknownProgIdGivesAnEmptyHolder) {
  DispatchCaller caller;
  EXPECT_FALSE(caller.CreateObject(OwnedBstr(WIDE("Tarvolin.NoSuchThing.1"))));
  EXPECT_FALSE(caller.CreateObject(OwnedBstr()));
}

}  // namespace
