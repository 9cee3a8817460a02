// The answer table: what the host gets for what the component did when asked for
// LOOKUP_ANSWER_PROPERTY with the default VT_I4 kAnswerTableDefault. The answer passes through
// unless it is empty, a null interface, or the call failed in any way: then the host gets a
// copy of its default. answer_test.cpp runs it against the scripted component, natively and
// under Wine.
#pragma once

#include "tests/lookup/component_answer.h"

// A literal: asked as it is, and as the component is asked it (WIDE()).
#define LOOKUP_ANSWER_PROPERTY "Region"

namespace lookup_test {

inline constexpr LONG kAnswerTableDefault = 5;

// How the component misbehaves besides its answer.
enum ComponentMisbehaviour : unsigned {
  kComponentThrows = 1,          // GetProperty faults instead of answering
  kComponentReleaseFaults = 2,   // the component's last Release faults once it has gone
  kComponentForgetsMembers = 4,  // GetIDsOfNames knows no member at all
};

struct AnswerRow {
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
};

// A row whose component is made and asked once, and returns result with answer.
constexpr AnswerRow AskedOnce(const char* label, ComponentAnswer answer, HRESULT result,
                              const char* expected) {
  return {label, answer, result, 0, S_OK, expected, 1, 1};
}

inline constexpr AnswerRow kAnswerRows[] = {
    AskedOnce("String", AnswerText(WIDE("eu-west")), S_OK, "VT_BSTR \"eu-west\""),
    AskedOnce("Zero", AnswerInteger(0), S_OK, "VT_I4 0"),
    AskedOnce("Empty", AnswerEmpty(), S_OK, "VT_I4 5"),
    AskedOnce("Null", AnswerNull(), S_OK, "VT_NULL"),
    AskedOnce("Error", AnswerError(E_FAIL), S_OK, "VT_ERROR 0x80004005"),
    // The marker of a missing optional argument is a value like any other here.
    AskedOnce("ErrorParamNotFound", AnswerError(DISP_E_PARAMNOTFOUND), S_OK, "VT_ERROR 0x80020004"),
    AskedOnce("NullString", AnswerNullText(), S_OK, "VT_BSTR (null)"),
    AskedOnce("NullDispatch", AnswerNullDispatch(), S_OK, "VT_I4 5"),
    AskedOnce("NullUnknown", AnswerNullUnknown(), S_OK, "VT_I4 5"),
    // Only S_OK is success; an answer written alongside another result is not taken.
    AskedOnce("SFalse", AnswerEmpty(), S_FALSE, "VT_I4 5"),
    AskedOnce("SFalseWithAnAnswer", AnswerText(WIDE("half")), S_FALSE, "VT_I4 5"),
    AskedOnce("Exception", AnswerEmpty(), DISP_E_EXCEPTION, "VT_I4 5"),
    {"ExceptionWithAnObject", AnswerNewObject(), DISP_E_EXCEPTION, 0, S_OK, "VT_I4 5", 2, 1},
    {"Throws", AnswerEmpty(), S_OK, kComponentThrows, S_OK, "VT_I4 5", 1, 1},
    // Objects that came from the component and are dropped on the way to the default:
    // their release is the component's code too, and a fault there is contained.
    {"ExceptionWithAnObjectWhoseReleaseFaults", AnswerFaultingObject(), DISP_E_EXCEPTION, 0, S_OK,
     "VT_I4 5", 2, 1},
    {"ComponentReleaseFaults", AnswerText(WIDE("eu-west")), S_OK, kComponentReleaseFaults, S_OK,
     "VT_I4 5", 1, 1},
    {"ComponentReleaseFaultsBesideAnObjectWhoseReleaseFaults", AnswerFaultingObject(), S_OK,
     kComponentReleaseFaults, S_OK, "VT_I4 5", 2, 1},
    // An answer whose type tag the platform refuses to clear, beside a failure: the host
    // still gets its default, never the refusal.
    AskedOnce("RefusedTagWithSFalse", AnswerRefusedTag(1), S_FALSE, "VT_I4 5"),
    AskedOnce("RefusedTagWithAnException", AnswerRefusedTag(1), DISP_E_EXCEPTION, "VT_I4 5"),
    // No DISPID, no call; no component, nothing to ask.
    {"UnknownMember", AnswerEmpty(), S_OK, kComponentForgetsMembers, S_OK, "VT_I4 5", 1, 0},
    {"CreationRefused", AnswerEmpty(), S_OK, 0, E_ACCESSDENIED, "VT_I4 5", 0, 0},
};

}  // namespace lookup_test
