// The fault-point table: for each row the component faults after every step of its own work in
// turn (fault_point_test.cpp says what a step is, and runs the table against the scripted
// component, natively and under Wine), and the host asks kFaultPointDefault's VT_I4 as its
// default each time. Each row says what the component answers, what the host gets when nothing
// faults, and what is abandoned over all its points.
#pragma once

#include "tests/lookup/component_answer.h"

namespace lookup_test {

inline constexpr LONG kFaultPointDefault = 5;
inline constexpr char kFaultPointDefaultText[] = "VT_I4 5";
// No row's lookup takes more steps than this; a sweep that goes on reaching new ones is broken.
inline constexpr long kFaultPointMostSteps = 100;

struct FaultPointRow {
  const char* label;
  const char* name;        // what the host asks for
  const OLECHAR* wide;     // the same name, as the component is asked it
  ComponentAnswer answer;  // what the component answers for name; empty: nothing scripted
  ComponentAnswer subId;   // what it answers for "SubID"; empty: nothing scripted
  const char* expected;    // what the host gets when nothing faults, as DescribeVariant writes it
  // Over all points: arrays abandoned after a fault in an element's last Release, and the
  // elements left in them.
  long arraysAbandoned = 0;
  long elementsAbandoned = 0;
};

// A row asking for name, whose component answers it (and SubID with subId), with nothing
// abandoned.
#define FAULT_POINT_ROW(label, name, answer, subId, expected) \
  {label, name, WIDE(name), answer, subId, expected}

inline constexpr FaultPointRow kFaultPointRows[] = {
    FAULT_POINT_ROW("String", "Region", AnswerText(WIDE("eu-west")), AnswerEmpty(),
                    "VT_BSTR \"eu-west\""),
    FAULT_POINT_ROW("Integer", "Region", AnswerInteger(7), AnswerEmpty(), "VT_I4 7"),
    FAULT_POINT_ROW("NullString", "Region", AnswerNullText(), AnswerEmpty(), "VT_BSTR (null)"),
    FAULT_POINT_ROW("Object", "Session", AnswerNewObject(), AnswerEmpty(), "VT_DISPATCH (object)"),
    FAULT_POINT_ROW("Empty", "Region", AnswerEmpty(), AnswerEmpty(), "VT_I4 5"),
    FAULT_POINT_ROW("LogStatusDecided", "LogStatus", AnswerEmpty(), AnswerText(WIDE("super")),
                    "VT_I4 1"),
    FAULT_POINT_ROW("LogStatusUndecided", "LogStatus", AnswerText(WIDE("verbose")),
                    AnswerText(WIDE("plain")), "VT_BSTR \"verbose\""),
    // The SubID object is released inside the lookup, before LogStatus is asked.
    FAULT_POINT_ROW("ObjectSubId", "LogStatus", AnswerInteger(3), AnswerNewObject(), "VT_I4 3"),
    // The host gets the array and its objects; a fault while the component makes it leaves the
    // array and every object in it the component's.
    FAULT_POINT_ROW("ObjectArray", "Session", AnswerObjectArray(2), AnswerEmpty(),
                    "VT_ARRAY|VT_DISPATCH (2 elements)"),
    // The SubID array is destroyed inside the lookup, each element's last Release running the
    // component's code: two steps each (counted down, destroyed). A fault at any of those four
    // points abandons the array; at the two points of the element destroyed first, the other
    // element is abandoned in it, at the two of the second, none.
    {"ObjectArraySubId", "LogStatus", WIDE("LogStatus"), AnswerInteger(3), AnswerObjectArray(2),
     "VT_I4 3", 4, 2},
};

#undef FAULT_POINT_ROW

}  // namespace lookup_test
