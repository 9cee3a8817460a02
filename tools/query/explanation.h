// What `tarvolin-query --explain` found out about one lookup, step by step, and how it is
// printed: one line per step for people, one JSON document for scripts. Portable: the
// Windows side (explain.cpp) fills it in, and the formatting is tested natively.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvolin::query {

// One fact of a step, for the JSON document.
struct StepField {
  enum class Kind { kText, kNumber, kFlag };
  std::string key;
  Kind kind = Kind::kText;
  std::string text;
  std::int64_t number = 0;
  bool flag = false;

  static StepField Text(std::string key, std::string text);
  static StepField Number(std::string key, std::int64_t number);
  static StepField Flag(std::string key, bool flag);
};

struct ExplainStep {
  std::string what;    // a fixed word for scripts: "progid", "registration", "apartment", ...
  std::string detail;  // what happened, for people
  // A step of the lookup that ended it. Its result and the platform's text for it.
  bool failed = false;
  bool hasResult = false;
  std::uint32_t result = 0;
  std::string message;
  std::vector<StepField> fields;
};

// Which rule produced the final answer.
enum class AnswerRule {
  kAnswer,               // the component's answer itself
  kLogStatusRule,        // 1, because the SubID is the privileged one
  kDefaultForEmpty,      // the default, for an empty answer
  kDefaultAfterFailure,  // the default, after the failed step
};

struct Explanation {
  std::string name;
  std::string defaultValue;  // as DescribeVariant shows it
  std::uint32_t processId = 0;
  std::vector<ExplainStep> steps;
  AnswerRule rule = AnswerRule::kAnswer;
  std::string answer;     // what the lookup answered
  std::string dllAnswer;  // what the module's export answered the same process
};

// The step number (from 1) of the step that failed, or 0 when none did.
std::size_t FailedStep(const Explanation& explanation);

// The rule as a fixed word for scripts ("answer", "logstatus-rule", "default-for-empty",
// "default-after-failure") and as words for people.
const char* RuleKey(AnswerRule rule);
std::string RuleText(const Explanation& explanation);

// The LogStatus rule's step for people: the SubID as DescribeVariant shows it, and whether it
// decided. Both this and RuleText name the SubID that decides from the library's own constant.
std::string LogStatusRuleDetail(const std::string& subIdShown, bool decided);

// One numbered line per step, then the answer and the module's, then, where there is
// something to do, "fix: " and the plain line that says what (advice.h).
std::string FormatExplanationText(const Explanation& explanation);
// One JSON document, ending in a line break; "advice" is that line, or null.
std::string FormatExplanationJson(const Explanation& explanation);
// text as a JSON string, quotes included; text is UTF-8.
std::string JsonString(const std::string& text);
// A field as a JSON member: "key":value.
std::string JsonField(const StepField& field);

}  // namespace tarvolin::query
