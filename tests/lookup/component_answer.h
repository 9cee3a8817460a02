// What a table row's component answers for one property, in a form that C and C++ both
// include: the GoogleTest tables turn it into a Script (row_script.h), the arm64 lane's
// runtime-less component (tests/winarm64/share_props_arm64.c) answers it itself.
#pragma once

#include "platform_api.h"

typedef enum {
  kAnswerEmpty,           // VT_EMPTY
  kAnswerText,            // VT_BSTR of text, textLength characters (embedded zeros kept)
  kAnswerNullText,        // VT_BSTR whose string is null
  kAnswerInteger,         // VT_I4 of integer
  kAnswerNull,            // VT_NULL
  kAnswerError,           // VT_ERROR of integer (an SCODE)
  kAnswerNullDispatch,    // VT_DISPATCH whose pointer is null
  kAnswerNullUnknown,     // VT_UNKNOWN whose pointer is null
  kAnswerNewObject,       // VT_DISPATCH: a new object of the component, the caller's reference
  kAnswerFaultingObject,  // as kAnswerNewObject, and its last Release faults once it has gone
  kAnswerRefusedTag,      // the tag LOOKUP_REFUSED_TAG with integer as its 32-bit value
  kAnswerObjectArray,     // VT_ARRAY|VT_DISPATCH of integer new objects, the array's references
} AnswerKind;

typedef struct {
  AnswerKind kind;
  LONG integer;
  const OLECHAR* text;
  UINT textLength;
} ComponentAnswer;

// A tag that VariantCopy and VariantClear refuse (DISP_E_BADVARTYPE) on the stand-in and on
// the platform alike: 15 lies between VT_DECIMAL and VT_I1 and names no type.
#define LOOKUP_REFUSED_TAG 15

// The answers, one macro each. A text's length is its literal's, so "super\0" keeps its zero.
#define ANSWER_EMPTY {kAnswerEmpty, 0, 0, 0}
#define ANSWER_TEXT(literal) \
  {kAnswerText, 0, WIDE(literal), (UINT)(sizeof(WIDE(literal)) / sizeof(OLECHAR) - 1)}
#define ANSWER_NULL_TEXT {kAnswerNullText, 0, 0, 0}
#define ANSWER_INTEGER(value) {kAnswerInteger, (value), 0, 0}
#define ANSWER_NULL {kAnswerNull, 0, 0, 0}
#define ANSWER_ERROR(code) {kAnswerError, (LONG)(code), 0, 0}
#define ANSWER_NULL_DISPATCH {kAnswerNullDispatch, 0, 0, 0}
#define ANSWER_NULL_UNKNOWN {kAnswerNullUnknown, 0, 0, 0}
#define ANSWER_NEW_OBJECT {kAnswerNewObject, 0, 0, 0}
#define ANSWER_FAULTING_OBJECT {kAnswerFaultingObject, 0, 0, 0}
#define ANSWER_REFUSED_TAG(value) {kAnswerRefusedTag, (value), 0, 0}
#define ANSWER_OBJECT_ARRAY(count) {kAnswerObjectArray, (count), 0, 0}
