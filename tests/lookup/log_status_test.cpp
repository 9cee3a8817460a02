// "LogStatus" in a process whose SubID is "super" (kDecidingSubId) is answered with VT_I4 1
// without asking the component for it; any other SubID, or any other spelling of the name, and
// it is asked like every other property.
#include <functional>
#include <string>

#include "tests/lookup/log_status_table.h"
#include "tests/lookup/lookup_fixture.h"
#include "tests/lookup/row_script.h"

namespace lookup_test {
namespace {

using scripted::ClearedVariant;
using scripted::Script;
using scripted::Value;

const VARIANT kDefault = scripted::IntegerVariant(kSubIdDefault);
const OLECHAR* const kSubId = WIDE("SubID");
const OLECHAR* const kLogStatus = WIDE("LogStatus");

// The LogStatus table (sub_id_rows.h).
class SubIdTest : public LookupTest, public testing::WithParamInterface<SubIdRow> {
 protected:
  void SetUp() override {
    LookupTest::SetUp();
    script_->Answer(kSubId, ScriptedValue(GetParam().subId));
    script_->Answer(kLogStatus, Value::Text(WIDE(LOOKUP_LOG_STATUS_TEXT)));
  }
};

TEST_P(SubIdTest, OnlyTheExactStringSuperDecides) {
  {
    ClearedVariant answer(Ask("LogStatus", kDefault));
    EXPECT_EQ(DescribeVariant(answer.value), GetParam().decides ? kDecidedText : kAskedText);
  }
  const auto invokes = script_->Invokes();
  ASSERT_EQ(invokes.size(), GetParam().decides ? 1u : 2u);
  // SubID first, in the same parameter order as every GetProperty call, then "LogStatus" of
  // the same component.
  ExpectAsked(invokes[0], "SubID");
  if (!GetParam().decides) {
    ExpectAsked(invokes[1], "LogStatus");
    EXPECT_EQ(invokes[1].object, invokes[0].object);
  }
  EXPECT_EQ(script_->Counts().created, 1);
}

INSTANTIATE_TEST_SUITE_P(SubIds, SubIdTest, testing::ValuesIn(kSubIdRows), RowName<SubIdRow>);

TEST_F(LookupTest, SuperDecidesWhateverTheDefault) {
  script_->Answer(kSubId, Value::Text(kDecidingSubId));
  // These defaults own nothing, so a plain array may hold them without clearing. The one tagged
  // kRefusedTag can't be copied, which mustn't matter when the default isn't used.
  const VARIANT defaults[] = {scripted::MakeVariant(VT_EMPTY), scripted::IntegerVariant(1),
                              scripted::MakeVariant(scripted::kRefusedTag),
                              scripted::ErrorVariant(E_FAIL)};
  for (const VARIANT& defaultValue : defaults) {
    ClearedVariant answer(Ask("LogStatus", defaultValue));
    EXPECT_EQ(DescribeVariant(answer.value), "VT_I4 1")
        << "default " << DescribeVariant(defaultValue);
  }
  {
    // This default owns a string and needs clearing; declared before the answer, it outlives it.
    ClearedVariant text(scripted::TextVariant("fallback"));
    ClearedVariant answer(Ask("LogStatus", text.value));
    EXPECT_EQ(DescribeVariant(answer.value), "VT_I4 1");
  }
}

TEST_F(LookupTest, UndecidedLogStatusWithoutAValueGivesTheDefault) {
  script_->Answer(kSubId, Value::Text(WIDE("regular")));
  {
    ClearedVariant answer(Ask("LogStatus", kDefault));
    EXPECT_EQ(DescribeVariant(answer.value), "VT_I4 42");
  }
  // Two calls show that the default came from LogStatus being empty, not from giving up after the
  // SubID.
  EXPECT_EQ(script_->Invokes().size(), 2u);
  EXPECT_EQ(script_->Counts().created, 1);
}

struct FailedSubIdCase {
  const char* label;
  std::function<void(Script&)> script;
  long created = 1;  // the component, and any object it answered for the SubID
};

void PrintTo(const FailedSubIdCase& row, std::ostream* out) { *out << row.label; }

class FailedSubIdTest : public LookupTest, public testing::WithParamInterface<FailedSubIdCase> {};

TEST_P(FailedSubIdTest, GivesTheDefaultWithoutAskingForLogStatus) {
  GetParam().script(*script_);
  // Had the lookup gone on to LogStatus, the host would get 1 instead of its default 42.
  script_->Answer(kLogStatus, Value::Integer(1));
  {
    ClearedVariant answer(Ask("LogStatus", kDefault));
    EXPECT_EQ(DescribeVariant(answer.value), "VT_I4 42");
  }
  EXPECT_EQ(script_->Counts().created, GetParam().created);
  const auto invokes = script_->Invokes();
  ASSERT_EQ(invokes.size(), 1u);
  ExpectAsked(invokes[0], "SubID");
}

// SFalseWithSuper carries the deciding string yet counts as failed: a result of S_FALSE isn't
// enough to use the value that came with it.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailedSubIdTest,
    testing::Values(
        FailedSubIdCase{"Exception", [](Script& s) { s.Fail(kSubId, DISP_E_EXCEPTION); }},
        FailedSubIdCase{"SFalseWithSuper",
                        [](Script& s) { s.Answer(kSubId, Value::Text(kDecidingSubId), S_FALSE); }},
        FailedSubIdCase{"Throws", [](Script& s) { s.Throw(kSubId); }},
        // Cleared before "LogStatus" is asked: the release is the component's code.
        FailedSubIdCase{"ObjectWhoseReleaseFaults",
                        [](Script& s) { s.Answer(kSubId, Value::FaultingObject()); }, 2}),
    RowName<FailedSubIdCase>);

TEST_F(LookupTest, OtherSpellingsOfTheNameAreAskedLikeAnyOther) {
  // The deciding SubID stays scripted, so a name matched too loosely would be answered with VT_I4
  // 1 and not with "asked".
  script_->Answer(kSubId, Value::Text(kDecidingSubId));
  for (const char* name : {"logstatus", "LOGSTATUS", "LogStatus ", "LogStatu"}) {
    SCOPED_TRACE(name);
    // Without this the records of earlier spellings would add up and the size check below would
    // fail from the second name on.
    script_->ClearRecords();
    script_->Answer(scripted::Widen(name), Value::Text(WIDE("asked")));
    {
      ClearedVariant answer(Ask(name, kDefault));
      EXPECT_EQ(DescribeVariant(answer.value), "VT_BSTR \"asked\"");
    }
    const auto invokes = script_->Invokes();
    // A single call, for the name itself: other names don't cause the SubID to be asked first.
    ASSERT_EQ(invokes.size(), 1u);
    ExpectAsked(invokes[0], name);
  }
}

}  // namespace
}  // namespace lookup_test
