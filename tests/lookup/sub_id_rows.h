// The LogStatus table: "LogStatus" in a process whose SubID is exactly kDecidingSubId is
// answered with VT_I4 1 without asking the component for it; any other SubID and the component
// is asked for "LogStatus" too, and its answer (LOOKUP_LOG_STATUS_TEXT) passes. The host's
// default is VT_I4 kSubIdDefault. log_status_test.cpp runs it against the scripted component,
// natively and under Wine.
#pragma once

#include "tests/lookup/component_answer.h"
#include "tests/lookup/log_status_table.h"

// A literal: the component answers it wide (WIDE()), the host gets it described.
#define LOOKUP_LOG_STATUS_TEXT "from component"

namespace lookup_test {

inline constexpr LONG kSubIdDefault = 42;

// What the host gets, as DescribeVariant writes it: decided, or the component's answer.
inline constexpr char kDecidedText[] = "VT_I4 1";
inline constexpr char kAskedText[] = "VT_BSTR \"from component\"";

struct SubIdRow {
  const char* label;
  ComponentAnswer subId;  // what the component answers for "SubID"
  bool decides;           // the SubID decides: "LogStatus" is never asked
};

inline constexpr SubIdRow kSubIdRows[] = {
    {"Super", AnswerText(kDecidingSubId), true},
    {"Capitalised", AnswerText(WIDE("Super")), false},
    {"Capitals", AnswerText(WIDE("SUPER")), false},
    {"TrailingBlank", AnswerText(WIDE("super ")), false},
    {"LeadingBlank", AnswerText(WIDE(" super")), false},
    {"Longer", AnswerText(WIDE("superb")), false},
    {"Shorter", AnswerText(WIDE("supe")), false},
    {"TrailingZero", AnswerText(WIDE("super\0")), false},
    {"EmptyString", AnswerText(WIDE("")), false},
    {"NullString", AnswerNullText(), false},
    {"Empty", AnswerEmpty(), false},
    {"Null", AnswerNull(), false},
    {"Integer", AnswerInteger(1), false},
    {"OutOfMemoryError", AnswerError(E_OUTOFMEMORY), false},
};

}  // namespace lookup_test
