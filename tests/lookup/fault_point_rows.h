// The fault-point table: for each row the component faults after every step of its own work in
// turn (fault_point_test.cpp says what a step is), and the host asks LOOKUP_FAULT_POINT_DEFAULT's
// VT_I4 as its default each time. Each row says what the component answers, what the host gets
// when nothing faults, and what is abandoned over all its points.
//
// One table for every lane: fault_point_test.cpp runs it against the scripted component
// (natively and under Wine), tests/winarm64/fault_points.c against the arm64 lane's runtime-less
// component through the real ARM64 Tarvolin.DLL. Written in the common subset of C and C++.
#pragma once

#include "tests/lookup/component_answer.h"

#define LOOKUP_FAULT_POINT_DEFAULT 5
#define LOOKUP_FAULT_POINT_DEFAULT_TEXT "VT_I4 5"
// No row's lookup takes more steps than this; a sweep that goes on reaching new ones is broken.
#define LOOKUP_FAULT_POINT_MOST_STEPS 100

typedef struct {
  const char* label;
  const char* name;        // what the host asks for
  const OLECHAR* wide;     // the same name, as the component is asked it
  ComponentAnswer answer;  // what the component answers for name; empty: nothing scripted
  ComponentAnswer subId;   // what it answers for "SubID"; empty: nothing scripted
  const char* expected;    // what the host gets when nothing faults, as DescribeVariant writes it
  // Over all points: arrays abandoned after a fault in an element's last Release, and the
  // elements left in them.
  long arraysAbandoned;
  long elementsAbandoned;
} FaultPointRow;

// A row asking for name, whose component answers it (and SubID with subId), with nothing
// abandoned.
#define FAULT_POINT_ROW(label, name, answer, subId, expected) \
  {label, name, WIDE(name), answer, subId, expected, 0, 0}

static const FaultPointRow kFaultPointRows[] = {
    FAULT_POINT_ROW("String", "Region", ANSWER_TEXT("eu-west"), ANSWER_EMPTY,
                    "VT_BSTR \"eu-west\""),
    FAULT_POINT_ROW("Integer", "Region", ANSWER_INTEGER(7), ANSWER_EMPTY, "VT_I4 7"),
    FAULT_POINT_ROW("NullString", "Region", ANSWER_NULL_TEXT, ANSWER_EMPTY, "VT_BSTR (null)"),
    FAULT_POINT_ROW("Object", "Session", ANSWER_NEW_OBJECT, ANSWER_EMPTY, "VT_DISPATCH (object)"),
    FAULT_POINT_ROW("Empty", "Region", ANSWER_EMPTY, ANSWER_EMPTY, "VT_I4 5"),
    FAULT_POINT_ROW("LogStatusDecided", "LogStatus", ANSWER_EMPTY, ANSWER_TEXT("super"), "VT_I4 1"),
    FAULT_POINT_ROW("LogStatusUndecided", "LogStatus", ANSWER_TEXT("verbose"), ANSWER_TEXT("plain"),
                    "VT_BSTR \"verbose\""),
    // The SubID object is released inside the lookup, before LogStatus is asked.
    FAULT_POINT_ROW("ObjectSubId", "LogStatus", ANSWER_INTEGER(3), ANSWER_NEW_OBJECT, "VT_I4 3"),
    // The host gets the array and its objects; a fault while the component makes it leaves the
    // array and every object in it the component's.
    FAULT_POINT_ROW("ObjectArray", "Session", ANSWER_OBJECT_ARRAY(2), ANSWER_EMPTY,
                    "VT_ARRAY|VT_DISPATCH (2 elements)"),
    // The SubID array is destroyed inside the lookup, each element's last Release running the
    // component's code: two steps each (counted down, destroyed). A fault at any of those four
    // points abandons the array; at the two points of the element destroyed first, the other
    // element is abandoned in it, at the two of the second, none.
    {"ObjectArraySubId", "LogStatus", WIDE("LogStatus"), ANSWER_INTEGER(3), ANSWER_OBJECT_ARRAY(2),
     "VT_I4 3", 4, 2},
};

#undef FAULT_POINT_ROW
