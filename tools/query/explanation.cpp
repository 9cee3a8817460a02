/*
 * Builds step fields and prints a finished Explanation as text or as JSON. Both formatters number
 * the steps by their position in the vector and take the failed step from FailedStep and the
 * closing line from LookupAdvice, so the two forms agree. Nothing is kept between calls. The
 * caller must fill in dllAnswer before formatting, because both forms compare it with answer.
 */
#include "tools/query/explanation.h"

#include <cstdio>

#include "error_text/error_text.h"
#include "lookup/share_props_names.h"
#include "tools/query/advice.h"

namespace tarvolin::query {

// Each of the three factories sets kind together with the one member that belongs to it and leaves
// the others at their defaults. JsonField relies on this pairing, since it reads only the member
// that kind names.
StepField StepField::Text(std::string key, std::string text) {
  StepField field;
  field.key = std::move(key);
  field.kind = Kind::kText;
  field.text = std::move(text);
  return field;
}

StepField StepField::Number(std::string key, std::int64_t number) {
  StepField field;
  field.key = std::move(key);
  field.kind = Kind::kNumber;
  field.number = number;
  return field;
}

StepField StepField::Flag(std::string key, bool flag) {
  StepField field;
  field.key = std::move(key);
  field.kind = Kind::kFlag;
  field.flag = flag;
  return field;
}

// The first failed step wins, even if later ones failed too. With only the fourth step failed, i
// is 3 and the result is 4; counting from 1 leaves 0 free to mean none.
std::size_t FailedStep(const Explanation& explanation) {
  for (std::size_t i = 0; i < explanation.steps.size(); ++i) {
    if (explanation.steps[i].failed) {
      return i + 1;
    }
  }
  return 0;
}

const char* RuleKey(AnswerRule rule) {
  switch (rule) {
    case AnswerRule::kAnswer:
      return "answer";
    case AnswerRule::kLogStatusRule:
      return "logstatus-rule";
    case AnswerRule::kDefaultForEmpty:
      return "default-for-empty";
    // The last case leaves the switch for the return below, so every path returns a value. With no
    // default label, compilers can warn when a new rule isn't handled here.
    case AnswerRule::kDefaultAfterFailure:
      break;
  }
  return "default-after-failure";
}

std::string RuleText(const Explanation& explanation) {
  switch (explanation.rule) {
    case AnswerRule::kAnswer:
      return "the component's answer";
    case AnswerRule::kLogStatusRule:
      return std::string("the LogStatus rule: the SubID is \"") + kPrivilegedSubIdText + "\"";
    case AnswerRule::kDefaultForEmpty:
      return "the default, for an empty answer";
    case AnswerRule::kDefaultAfterFailure:
      break;
  }
  // The rule and the steps are set separately, so a failure rule with no step marked failed is
  // possible; it then gets words without a number.
  const std::size_t failed = FailedStep(explanation);
  return failed == 0 ? std::string("the default, after a failure")
                     : "the default, after the failure at step " + std::to_string(failed);
}

std::string LogStatusRuleDetail(const std::string& subIdShown, bool decided) {
  // The parentheses matter: + binds tighter than ?:, and without them the condition would take in
  // the text before it.
  return "SubID is " + subIdShown +
         (decided ? std::string(": the rule decides, LogStatus is 1")
                  : std::string(": not \"") + kPrivilegedSubIdText +
                        "\", so LogStatus is asked like any property");
}

std::string FormatExplanationText(const Explanation& explanation) {
  std::string out = "Explaining " + JsonString(explanation.name) + " for process " +
                    std::to_string(explanation.processId) + ", default " +
                    explanation.defaultValue + "\n";
  std::size_t number = 0;
  for (const ExplainStep& step : explanation.steps) {
    char prefix[32];
    // A width of 2 keeps the words aligned up to step 99: " 1. " and "10. " are equally long.
    std::snprintf(prefix, sizeof prefix, "%2zu. ", ++number);
    out += prefix + step.what + ": " + step.detail;
    // A plain S_OK is left out to keep the line short. A step that isn't failed but has a nonzero
    // code, as when the thread has no apartment, shows its code without [failed].
    if (step.hasResult && (step.failed || step.result != 0)) {
      out += " -> " + ErrorText(step.result, step.message);
    }
    if (step.failed) {
      out += " [failed]";
    }
    out += "\n";
  }
  out += "answer: " + explanation.answer + ", " + RuleText(explanation) + "\n";
  // What is compared is the two descriptions, not the values, so both must come from
  // DescribeVariant.
  out += "module: " + explanation.dllAnswer +
         (explanation.dllAnswer == explanation.answer ? ", the same"
                                                      : ", NOT the answer explained above") +
         "\n";
  const std::string advice = LookupAdvice(explanation);
  if (!advice.empty()) {
    out += "fix: " + advice + "\n";
  }
  return out;
}

std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04X", byte);
          quoted += escape;
        } else {
          quoted += c;
        }
    }
  }
  return quoted + "\"";
}

std::string JsonField(const StepField& field) {
  std::string out = JsonString(field.key) + ":";
  switch (field.kind) {
    case StepField::Kind::kText:
      return out + JsonString(field.text);
    case StepField::Kind::kNumber:
      return out + std::to_string(field.number);
    case StepField::Kind::kFlag:
      break;
  }
  return out + (field.flag ? "true" : "false");
}

std::string FormatExplanationJson(const Explanation& explanation) {
  std::string out = "{\"name\":" + JsonString(explanation.name) +
                    ",\"default\":" + JsonString(explanation.defaultValue) +
                    ",\"processId\":" + std::to_string(explanation.processId) + ",\"steps\":[";
  std::size_t number = 0;
  for (const ExplainStep& step : explanation.steps) {
    // number is still 0 only before the first step, so a comma comes between steps and never ahead
    // of the first.
    out += number == 0 ? "\n  " : ",\n  ";
    out += "{\"step\":" + std::to_string(++number) + ",\"what\":" + JsonString(step.what) +
           ",\"detail\":" + JsonString(step.detail) +
           ",\"failed\":" + (step.failed ? "true" : "false");
    // Unlike the text form, this writes S_OK too; a step without a result has none of the three
    // members.
    if (step.hasResult) {
      out += ",\"hresult\":" + JsonString(ErrorHex(step.result)) +
             ",\"hresultName\":" + JsonString(ErrorName(step.result)) +
             ",\"message\":" + JsonString(step.message);
    }
    // Fields become members of the step object itself, so a field's key must not repeat a fixed
    // one such as "what" or "failed".
    for (const StepField& field : step.fields) {
      out += "," + JsonField(field);
    }
    out += "}";
  }
  const std::size_t failed = FailedStep(explanation);
  // No failed step is written as null, not 0, so scripts can't take it for a step number.
  out += "],\n \"answer\":" + JsonString(explanation.answer) +
         ",\"rule\":" + JsonString(RuleKey(explanation.rule)) +
         ",\"failedStep\":" + (failed == 0 ? std::string("null") : std::to_string(failed)) +
         ",\"moduleAnswer\":" + JsonString(explanation.dllAnswer) +
         ",\"same\":" + (explanation.dllAnswer == explanation.answer ? "true" : "false");
  const std::string advice = LookupAdvice(explanation);
  out += ",\"advice\":" + (advice.empty() ? std::string("null") : JsonString(advice)) + "}\n";
  return out;
}

}  // namespace tarvolin::query
