// The answer table: what the host gets for what the component did when asked for
// LOOKUP_ANSWER_PROPERTY with the default VT_I4 LOOKUP_ANSWER_DEFAULT. The answer passes
// through unless it is empty, a null interface, or the call failed in any way: then the host
// gets a copy of its default.
//
// One table for every lane: answer_test.cpp runs it against the scripted component (natively
// and under Wine), tests/winarm64/lookup_tables.c against the arm64 lane's runtime-less
// component through the real ARM64 Tarvolin.DLL. Written in the common subset of C and C++.
#pragma once

#include "tests/lookup/component_answer.h"

#define LOOKUP_ANSWER_PROPERTY "Region"
#define LOOKUP_ANSWER_DEFAULT 5

// How the component misbehaves besides its answer.
enum {
  kComponentThrows = 1,          // GetProperty faults instead of answering
  kComponentReleaseFaults = 2,   // the component's last Release faults once it has gone
  kComponentForgetsMembers = 4,  // GetIDsOfNames knows no member at all
};

typedef struct {
  const char* label;
  ComponentAnswer answer;
  HRESULT result;           // what GetProperty returns with its answer
  unsigned misbehaviour;    // kComponent* flags
  HRESULT creationFailure;  // what creation answers instead of an object; S_OK: it makes one
  const char* expected;     // what the host gets, as DescribeVariant writes it
  // What the lookup made: objects created (the component, and any object it answered) and
  // the GetProperty calls they received. A lookup that asked again, or made another, differs.
  long created;
  unsigned long invokes;
} AnswerRow;

// A row whose component is made and asked once, and returns result with answer.
#define ANSWER_ROW(label, answer, result, expected) {label, answer, result, 0, S_OK, expected, 1, 1}

static const AnswerRow kAnswerRows[] = {
    ANSWER_ROW("String", ANSWER_TEXT("eu-west"), S_OK, "VT_BSTR \"eu-west\""),
    ANSWER_ROW("Zero", ANSWER_INTEGER(0), S_OK, "VT_I4 0"),
    ANSWER_ROW("Empty", ANSWER_EMPTY, S_OK, "VT_I4 5"),
    ANSWER_ROW("Null", ANSWER_NULL, S_OK, "VT_NULL"),
    ANSWER_ROW("Error", ANSWER_ERROR(E_FAIL), S_OK, "VT_ERROR 0x80004005"),
    // The marker of a missing optional argument is a value like any other here.
    ANSWER_ROW("ErrorParamNotFound", ANSWER_ERROR(DISP_E_PARAMNOTFOUND), S_OK,
               "VT_ERROR 0x80020004"),
    ANSWER_ROW("NullString", ANSWER_NULL_TEXT, S_OK, "VT_BSTR (null)"),
    ANSWER_ROW("NullDispatch", ANSWER_NULL_DISPATCH, S_OK, "VT_I4 5"),
    ANSWER_ROW("NullUnknown", ANSWER_NULL_UNKNOWN, S_OK, "VT_I4 5"),
    // Only S_OK is success; an answer written alongside another result is not taken.
    ANSWER_ROW("SFalse", ANSWER_EMPTY, S_FALSE, "VT_I4 5"),
    ANSWER_ROW("SFalseWithAnAnswer", ANSWER_TEXT("half"), S_FALSE, "VT_I4 5"),
    ANSWER_ROW("Exception", ANSWER_EMPTY, DISP_E_EXCEPTION, "VT_I4 5"),
    {"ExceptionWithAnObject", ANSWER_NEW_OBJECT, DISP_E_EXCEPTION, 0, S_OK, "VT_I4 5", 2, 1},
    {"Throws", ANSWER_EMPTY, S_OK, kComponentThrows, S_OK, "VT_I4 5", 1, 1},
    // Objects that came from the component and are dropped on the way to the default:
    // their release is the component's code too, and a fault there is contained.
    {"ExceptionWithAnObjectWhoseReleaseFaults", ANSWER_FAULTING_OBJECT, DISP_E_EXCEPTION, 0, S_OK,
     "VT_I4 5", 2, 1},
    {"ComponentReleaseFaults", ANSWER_TEXT("eu-west"), S_OK, kComponentReleaseFaults, S_OK,
     "VT_I4 5", 1, 1},
    {"ComponentReleaseFaultsBesideAnObjectWhoseReleaseFaults", ANSWER_FAULTING_OBJECT, S_OK,
     kComponentReleaseFaults, S_OK, "VT_I4 5", 2, 1},
    // An answer whose type tag the platform refuses to clear, beside a failure: the host
    // still gets its default, never the refusal.
    ANSWER_ROW("RefusedTagWithSFalse", ANSWER_REFUSED_TAG(1), S_FALSE, "VT_I4 5"),
    ANSWER_ROW("RefusedTagWithAnException", ANSWER_REFUSED_TAG(1), DISP_E_EXCEPTION, "VT_I4 5"),
    // No DISPID, no call; no component, nothing to ask.
    {"UnknownMember", ANSWER_EMPTY, S_OK, kComponentForgetsMembers, S_OK, "VT_I4 5", 1, 0},
    {"CreationRefused", ANSWER_EMPTY, S_OK, 0, E_ACCESSDENIED, "VT_I4 5", 0, 0},
};

#undef ANSWER_ROW
