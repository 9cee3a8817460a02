// What the host gets for what the component did: what the component is asked, the answer or
// a copy of the default, and that everything made for a call is released.
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

#include "tests/lookup/lookup_fixture.h"
#include "tests/lookup/row_script.h"

namespace lookup_test {
namespace {

using scripted::ClearedVariant;
using scripted::Narrow;
using scripted::Script;
using scripted::Value;

const VARIANT kFive = scripted::IntegerVariant(5);
const OLECHAR* const kRegion = WIDE("Region");

TEST_F(LookupTest, AsksGetPropertyWithTheProcessIdAndTheName) {
  script_->Answer(kRegion, Value::Text(WIDE("eu-west")));
  {
    ClearedVariant answer(Ask("Region", kFive));
    // The component is gone already; the string lives on, the host's to clear.
    EXPECT_EQ(script_->Counts().live, 0);
    EXPECT_EQ(DescribeVariant(answer.value), "VT_BSTR \"eu-west\"");
    EXPECT_EQ(SysStringLen(answer.value.bstrVal), 7u);
  }
  const auto lookups = script_->NameLookups();
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(Narrow(lookups[0].name), "GetProperty");

  const auto invokes = script_->Invokes();
  ASSERT_EQ(invokes.size(), 1u);
  EXPECT_EQ(invokes[0].flags, DISPATCH_METHOD);
  ExpectAsked(invokes[0], "Region");

  EXPECT_EQ(script_->Counts().created, 1);
}

TEST_F(LookupTest, EveryCallMakesAndReleasesItsOwnComponent) {
  for (int i = 0; i < 3; ++i) {
    ClearedVariant answer(Ask("Region", kFive));
  }
  const auto invokes = script_->Invokes();
  ASSERT_EQ(invokes.size(), 3u);
  EXPECT_EQ(invokes[0].object, 1);
  EXPECT_EQ(invokes[1].object, 2);
  EXPECT_EQ(invokes[2].object, 3);
  EXPECT_EQ(script_->Counts().created, 3);
}

// The answer table (answer_rows.h): each row scripts the component (row_script.h), asks for
// LOOKUP_ANSWER_PROPERTY with the default VT_I4 kAnswerTableDefault.
class AnswerTest : public LookupTest, public testing::WithParamInterface<AnswerRow> {};

TEST_P(AnswerTest, PassesTheAnswerOrFallsBackToTheDefault) {
  const AnswerRow& row = GetParam();
  ScriptRow(row, WIDE(LOOKUP_ANSWER_PROPERTY), *script_);
  {
    ClearedVariant answer(
        Ask(LOOKUP_ANSWER_PROPERTY, scripted::IntegerVariant(kAnswerTableDefault)));
    EXPECT_EQ(DescribeVariant(answer.value), row.expected);
  }
  // One component, asked once: a lookup that asked again, or made another, would differ.
  EXPECT_EQ(script_->Counts().created, row.created);
  const auto invokes = script_->Invokes();
  EXPECT_EQ(invokes.size(), row.invokes);
  for (const scripted::InvokeCall& call : invokes) {
    ExpectAsked(call, LOOKUP_ANSWER_PROPERTY);
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerTest, testing::ValuesIn(kAnswerRows), RowName<AnswerRow>);

TEST_F(LookupTest, AnObjectAnswerComesWithTheCallersOwnReference) {
  script_->Answer(WIDE("Session"), Value::NewObject());
  VARIANT answer = Ask("Session", kFive);
  ASSERT_EQ(DescribeVariant(answer), "VT_DISPATCH (object)");
  // The component is gone; the answer object lives on the caller's one reference.
  EXPECT_EQ(script_->Counts().created, 2);
  EXPECT_EQ(script_->Counts().live, 1);
  LPOLESTR names[] = {const_cast<LPOLESTR>(tarvolin::kGetPropertyMember)};
  DISPID member = DISPID_UNKNOWN;
  EXPECT_EQ(answer.pdispVal->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &member), S_OK);
  EXPECT_EQ(VariantClear(&answer), S_OK);
}

TEST_F(LookupTest, AMemberTheComponentDoesntKnowIsNeverInvoked) {
  script_->ForgetMembers();
  {
    ClearedVariant answer(Ask("Region", kFive));
    EXPECT_EQ(DescribeVariant(answer.value), "VT_I4 5");
  }
  EXPECT_EQ(script_->NameLookups().size(), 1u);
  EXPECT_TRUE(script_->Invokes().empty());
  EXPECT_EQ(script_->Counts().created, 1);
}

// What the host gets back when it gets its default: a deep copy, made from a default that
// stays the host's.
struct DefaultCase {
  const char* label;
  std::function<VARIANT(Script&)> make;  // the host owns what it returns
  std::function<void(const VARIANT& defaultValue, const VARIANT& answer)> check;
};

void PrintTo(const DefaultCase& row, std::ostream* out) { *out << row.label; }

class DefaultTest : public LookupTest, public testing::WithParamInterface<DefaultCase> {};

TEST_P(DefaultTest, IsCopiedWhenEmptyAndWhenTheLookupFails) {
  struct Path {
    const char* what;
    std::function<void(Script&)> script;
  };
  const Path paths[] = {
      {"empty answer", [](Script&) {}},
      {"failed call", [](Script& s) { s.Fail(kRegion, DISP_E_EXCEPTION); }},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.what);
    path.script(*script_);
    {
      ClearedVariant defaultValue(GetParam().make(*script_));
      const VARIANT before = defaultValue.value;
      const long createdBefore = script_->Counts().created;
      const std::size_t invokesBefore = script_->Invokes().size();
      ClearedVariant answer(Ask("Region", defaultValue.value));
      GetParam().check(defaultValue.value, answer.value);
      // Whatever the default, the lookup made one component and asked it once.
      EXPECT_EQ(script_->Counts().created - createdBefore, 1);
      EXPECT_EQ(script_->Invokes().size() - invokesBefore, 1u);
      // The default stays the host's: not cleared, not changed.
      EXPECT_EQ(defaultValue.value.vt, before.vt);
      EXPECT_EQ(defaultValue.value.llVal, before.llVal);
    }
    ExpectAllReleased();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Defaults, DefaultTest,
    testing::Values(DefaultCase{"Empty", [](Script&) { return scripted::MakeVariant(VT_EMPTY); },
                                [](const VARIANT&, const VARIANT& answer) {
                                  EXPECT_EQ(DescribeVariant(answer), "VT_EMPTY");
                                }},
                    DefaultCase{"String", [](Script&) { return scripted::TextVariant("fallback"); },
                                [](const VARIANT& defaultValue, const VARIANT& answer) {
                                  EXPECT_EQ(DescribeVariant(answer), "VT_BSTR \"fallback\"");
                                  EXPECT_NE(answer.bstrVal, defaultValue.bstrVal);
                                  EXPECT_EQ(DescribeVariant(defaultValue), "VT_BSTR \"fallback\"");
                                }},
                    DefaultCase{"Object",
                                [](Script& s) {
                                  VARIANT object = scripted::MakeVariant(VT_DISPATCH);
                                  object.pdispVal = s.NewDispatch();
                                  EXPECT_NE(object.pdispVal, nullptr);
                                  return object;
                                },
                                [](const VARIANT& defaultValue, const VARIANT& answer) {
                                  EXPECT_EQ(answer.vt, VT_DISPATCH);
                                  EXPECT_EQ(answer.pdispVal, defaultValue.pdispVal);
                                }},
                    DefaultCase{
                        "RefusedTag",
                        [](Script&) { return scripted::MakeVariant(scripted::kRefusedTag); },
                        [](const VARIANT&, const VARIANT& answer) {
                          EXPECT_EQ(DescribeVariant(answer), "VT_ERROR 0x80020008");
                        }}),
    RowName<DefaultCase>);

// A null name is a null string, which counts as empty; copying the argument turns it into an
// empty string, as the platform's VariantCopy does.
TEST_F(LookupTest, ANullNameIsAskedAsAnEmptyString) {
  script_->Answer(WIDE(""), Value::Text(WIDE("nameless")));
  {
    ClearedVariant answer(Ask(nullptr, kFive));
    EXPECT_EQ(DescribeVariant(answer.value), "VT_BSTR \"nameless\"");
  }
  const auto invokes = script_->Invokes();
  ASSERT_EQ(invokes.size(), 1u);
  EXPECT_EQ(invokes[0].args[0].vt, VT_BSTR);
  EXPECT_TRUE(invokes[0].args[0].text.empty());
}

// The process's ANSI code page is 1252 in every environment the tests run in.
TEST_F(LookupTest, TheNameIsWidenedThroughTheAnsiCodePage) {
  const OLECHAR cafe[] = {'C', 'a', 'f', 0x00E9, 0x20AC, 0};
  script_->Answer(cafe, Value::Integer(1252));
  {
    ClearedVariant answer(Ask("Caf\xE9\x80", kFive));
    EXPECT_EQ(DescribeVariant(answer.value), "VT_I4 1252");
  }
}

TEST_F(LookupTest, AnUnregisteredComponentGivesTheDefaultAndNothingElse) {
  script_->Answer(kRegion, Value::Text(WIDE("eu-west")));
  {
    const ProgIdRemoved unregistered;
    ASSERT_TRUE(unregistered.Removed());
    ClearedVariant answer(Ask("Region", kFive));
    EXPECT_EQ(DescribeVariant(answer.value), "VT_I4 5");
  }
  EXPECT_EQ(script_->Counts().created, 0);
  // Registered again: nothing of the failed lookup was kept.
  {
    ClearedVariant answer(Ask("Region", kFive));
    EXPECT_EQ(DescribeVariant(answer.value), "VT_BSTR \"eu-west\"");
  }
}

// No implicit multithreaded apartment either: no thread of a test program joins it while
// this runs.
TEST_F(LookupTest, AThreadWithoutComGetsTheDefault) {
  script_->Answer(kRegion, Value::Text(WIDE("eu-west")));
  std::string seen;
  std::thread([&] {
    ClearedVariant answer(Ask("Region", kFive));
    seen = DescribeVariant(answer.value);
  }).join();
  EXPECT_EQ(seen, "VT_I4 5");
  EXPECT_EQ(script_->Counts().created, 0);
}

}  // namespace
}  // namespace lookup_test
