#include "tools/query/explanation.h"

#include <gtest/gtest.h>

#include <string>

#include "lookup/log_status_override.h"
#include "tests/lookup/log_status_table.h"
#include "tests/support/test_values.h"
#include "tools/query/variant_text.h"

namespace tarvolin::query {
namespace {

// Fills in just the two texts. The failed mark keeps its default, which the JSON test expects to
// come out as false.
ExplainStep Step(const char* what, const char* detail) {
  ExplainStep step;
  step.what = what;
  step.detail = detail;
  return step;
}

// Sets failed and hasResult separately because they mean different things: a step can carry an
// HRESULT and still not be the failure, as the fixture's apartment step does.
ExplainStep Failed(const char* what, const char* detail, std::uint32_t result,
                   const char* message) {
  ExplainStep step = Step(what, detail);
  step.failed = true;
  step.hasResult = true;
  step.result = result;
  step.message = message;
  return step;
}

// A lookup that stopped at creation, as the tool records it.
Explanation RefusedCreation() {
  Explanation explanation;
  explanation.name = "Region";
  explanation.defaultValue = "VT_I4 5";
  explanation.processId = 321;
  // A result of 0 is recorded, yet the text line ends after the detail with no arrow. JSON still
  // prints it as 0x00000000, with an empty name and message.
  ExplainStep progId = Step("progid", "Vornalix.ShareProps is {X}");
  progId.hasResult = true;
  progId.result = 0;
  // Extra fields show up in JSON alone, after the message. The text rendering of this step has no
  // clsid of its own.
  progId.fields.push_back(StepField::Text("clsid", "{X}"));
  explanation.steps.push_back(progId);
  // An error code that is information, not the failure: failed stays unset, so the step numbered
  // as failed is 3 and not 2.
  ExplainStep apartment = Step("apartment", "COM is not initialised on this thread");
  apartment.hasResult = true;
  apartment.result = 0x800401F0;
  apartment.message = "CoInitialize has not been called";
  explanation.steps.push_back(apartment);
  // The quotes inside the message are there for the escaping: the text prints them as they are,
  // JSON puts a backslash before each.
  ExplainStep create = Failed("create", "class context 7", 0x80070005, "Access is denied \"here\"");
  // Number and flag fields have to reach JSON without quotes, as 7 and false, unlike the clsid
  // text field.
  create.fields.push_back(StepField::Number("classContext", 7));
  create.fields.push_back(StepField::Flag("local", false));
  explanation.steps.push_back(create);
  explanation.rule = AnswerRule::kDefaultAfterFailure;
  explanation.answer = "VT_I4 5";
  explanation.dllAnswer = "VT_I4 5";
  return explanation;
}

TEST(Explanation, TheFailedStepIsTheFirstMarkedOneCountedFromOne) {
  Explanation explanation = RefusedCreation();
  EXPECT_EQ(FailedStep(explanation), 3u);
  // Index 2 is the create step. The apartment step still holds 0x800401F0, so the 0 expected next
  // shows that the mark is what counts, not the HRESULT.
  explanation.steps[2].failed = false;
  EXPECT_EQ(FailedStep(explanation), 0u) << "an informative result is no failure";
}

TEST(Explanation, TextHasOneNumberedLinePerStepAndSaysWhichRuleAnswered) {
  const std::string text = FormatExplanationText(RefusedCreation());
  EXPECT_EQ(text,
            "Explaining \"Region\" for process 321, default VT_I4 5\n"
            " 1. progid: Vornalix.ShareProps is {X}\n"
            " 2. apartment: COM is not initialised on this thread -> 0x800401F0 "
            "CO_E_NOTINITIALIZED (CoInitialize has not been called)\n"
            " 3. create: class context 7 -> 0x80070005 E_ACCESSDENIED (Access is denied "
            "\"here\") [failed]\n"
            "answer: VT_I4 5, the default, after the failure at step 3\n"
            "module: VT_I4 5, the same\n"
            "fix: COM refused this user the ShareProps server (access denied): its launch and "
            "access permissions must allow the host's user\n");
}

TEST(Explanation, TextSaysWhenTheModuleAnsweredOtherwise) {
  Explanation explanation = RefusedCreation();
  explanation.dllAnswer = "VT_BSTR \"eu-west\"";
  const std::string text = FormatExplanationText(explanation);
  // Only the module line differs from the full text compared above, so a search for that line is
  // enough.
  EXPECT_NE(text.find("module: VT_BSTR \"eu-west\", NOT the answer explained above\n"),
            std::string::npos)
      << text;
}

TEST(Explanation, EveryRuleHasItsWordsAndItsKey) {
  Explanation explanation = RefusedCreation();
  // This string must outlive the table below, which keeps only its c_str() pointer.
  const std::string kLogStatusWords =
      std::string("the LogStatus rule: the SubID is \"") + lookup_test::kDecidingSubIdText + "\"";
  struct Case {
    AnswerRule rule;
    const char* key;
    const char* words;
  } cases[] = {
      {AnswerRule::kAnswer, "answer", "the component's answer"},
      {AnswerRule::kLogStatusRule, "logstatus-rule", kLogStatusWords.c_str()},
      {AnswerRule::kDefaultForEmpty, "default-for-empty", "the default, for an empty answer"},
      {AnswerRule::kDefaultAfterFailure, "default-after-failure",
       "the default, after the failure at step 3"},
  };
  for (const Case& c : cases) {
    // Only the rule changes between rows. The steps still hold the failure at 3, which the last
    // row's words name.
    explanation.rule = c.rule;
    // RuleKey's answer is compared by its characters, not by its address.
    EXPECT_STREQ(RuleKey(c.rule), c.key);
    EXPECT_EQ(RuleText(explanation), c.words);
  }
}

// The tool's words for the LogStatus rule, held against the rule itself: the SubID they name
// is the one that decides, and each SubID is told the way the rule took it.
TEST(Explanation, LogStatusWordsNameTheSubIdThatDecides) {
  const std::string deciding = lookup_test::kDecidingSubIdText;
  Explanation explanation = RefusedCreation();
  explanation.rule = AnswerRule::kLogStatusRule;
  const std::string words = RuleText(explanation);
  const std::size_t open = words.find('"');
  ASSERT_NE(open, std::string::npos) << words;
  // Cuts out what stands between the first and the last quote. The words before the quote take 33
  // characters, so open is 33; a SubID of n characters puts the last quote at 34 + n, and the
  // length comes to n.
  const std::string named = words.substr(open + 1, words.rfind('"') - open - 1);
  scripted::ClearedVariant namedSubId(scripted::TextVariant(named));
  EXPECT_TRUE(tarvolin::IsPrivilegedSubId(namedSubId.value)) << words;

  const std::string asked = ": not \"" + deciding + "\", so LogStatus is asked like any property";
  // The rows that don't decide are near misses: other capitals, an empty string, a null BSTR and a
  // number. A null BSTR and an empty one must be told apart in the detail.
  struct Row {
    const char* label;
    VARIANT subId;
    bool decides;
    std::string detail;
  } rows[] = {
      {"the deciding SubID", scripted::TextVariant(deciding), true,
       "SubID is VT_BSTR \"" + deciding + "\": the rule decides, LogStatus is 1"},
      {"another case", scripted::TextVariant("Super"), false, "SubID is VT_BSTR \"Super\"" + asked},
      {"an empty string", scripted::TextVariant(""), false, "SubID is VT_BSTR \"\"" + asked},
      {"a null string", scripted::MakeVariant(VT_BSTR), false, "SubID is VT_BSTR (null)" + asked},
      {"an integer", scripted::IntegerVariant(1), false, "SubID is VT_I4 1" + asked},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.label);
    scripted::ClearedVariant subId(row.subId);
    const bool decided = tarvolin::IsPrivilegedSubId(subId.value);
    EXPECT_EQ(decided, row.decides);
    // The rule's own decision is passed on, not the row's expected flag, so the sentence is tested
    // with what the lookup really answers.
    EXPECT_EQ(LogStatusRuleDetail(DescribeVariant(subId.value), decided), row.detail);
  }
}

TEST(Explanation, JsonHoldsTheSameStepsTypedAndEscaped) {
  const std::string json = FormatExplanationJson(RefusedCreation());
  EXPECT_EQ(json,
            "{\"name\":\"Region\",\"default\":\"VT_I4 5\",\"processId\":321,\"steps\":[\n"
            "  {\"step\":1,\"what\":\"progid\",\"detail\":\"Vornalix.ShareProps is {X}\","
            "\"failed\":false,\"hresult\":\"0x00000000\",\"hresultName\":\"\",\"message\":\"\","
            "\"clsid\":\"{X}\"},\n"
            "  {\"step\":2,\"what\":\"apartment\",\"detail\":\"COM is not initialised on this "
            "thread\",\"failed\":false,\"hresult\":\"0x800401F0\","
            "\"hresultName\":\"CO_E_NOTINITIALIZED\",\"message\":\"CoInitialize "
            "has not been called\"},\n"
            "  {\"step\":3,\"what\":\"create\",\"detail\":\"class context 7\",\"failed\":true,"
            "\"hresult\":\"0x80070005\",\"hresultName\":\"E_ACCESSDENIED\","
            "\"message\":\"Access is denied \\\"here\\\"\","
            "\"classContext\":7,\"local\":false}],\n"
            " \"answer\":\"VT_I4 5\",\"rule\":\"default-after-failure\",\"failedStep\":3,"
            "\"moduleAnswer\":\"VT_I4 5\",\"same\":true,"
            "\"advice\":\"COM refused this user the ShareProps server (access denied): its "
            "launch and access permissions must allow the host's user\"}\n");
}

TEST(Explanation, JsonWithoutAFailureHasANullStepAndSaysWhetherTheModuleAgreed) {
  Explanation explanation = RefusedCreation();
  explanation.steps.pop_back();
  explanation.rule = AnswerRule::kDefaultForEmpty;
  explanation.dllAnswer = "VT_EMPTY";
  const std::string json = FormatExplanationJson(explanation);
  EXPECT_NE(json.find("\"failedStep\":null,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"same\":false,\"advice\":\"Tarvolin.DLL answered otherwise"),
            std::string::npos)
      << json;
}

TEST(Explanation, NothingToDoWhenTheLookupAnsweredAndTheModuleAgreed) {
  Explanation explanation = RefusedCreation();
  explanation.steps.pop_back();
  explanation.rule = AnswerRule::kDefaultForEmpty;
  const std::string text = FormatExplanationText(explanation);
  EXPECT_EQ(text.find("fix:"), std::string::npos) << text;
  const std::string last = "module: VT_I4 5, the same\n";
  EXPECT_EQ(text.substr(text.size() - last.size()), last) << text;
  const std::string json = FormatExplanationJson(explanation);
  EXPECT_NE(json.find("\"same\":true,\"advice\":null}\n"), std::string::npos) << json;
}

TEST(Explanation, JsonStringsEscapeQuotesBackslashesAndControlCharacters) {
  EXPECT_EQ(JsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(JsonString("HKLM\\Software\\Classes"), "\"HKLM\\\\Software\\\\Classes\"");
  EXPECT_EQ(JsonString("line\nbreak\ttab\r"), "\"line\\nbreak\\ttab\\r\"");
  EXPECT_EQ(JsonString(std::string("\x01\x1F\x7F", 3)), "\"\\u0001\\u001F\\u007F\"");
  EXPECT_EQ(JsonString("caf\xC3\xA9"), "\"caf\xC3\xA9\"") << "UTF-8 passes as it is";
}

}  // namespace
}  // namespace tarvolin::query
