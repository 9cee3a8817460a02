// What a table row's component answers for one property: the tables script it into a
// scripted Value (row_script.h).
#pragma once

#include <cstddef>

#include "platform_api.h"

namespace lookup_test {

enum AnswerKind {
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
  kAnswerRefusedTag,      // scripted::kRefusedTag with integer as its 32-bit value
  kAnswerObjectArray,     // VT_ARRAY|VT_DISPATCH of integer new objects, the array's references
};

struct ComponentAnswer {
  AnswerKind kind = kAnswerEmpty;
  LONG integer = 0;
  const OLECHAR* text = nullptr;
  UINT textLength = 0;
};

// The answers. A text's length is its array's, so WIDE("super\0") keeps its zero.
constexpr ComponentAnswer AnswerEmpty() { return {}; }
template <std::size_t kSize>
constexpr ComponentAnswer AnswerText(const OLECHAR (&text)[kSize]) {
  return {kAnswerText, 0, text, static_cast<UINT>(kSize - 1)};
}
constexpr ComponentAnswer AnswerNullText() { return {kAnswerNullText}; }
constexpr ComponentAnswer AnswerInteger(LONG value) { return {kAnswerInteger, value}; }
constexpr ComponentAnswer AnswerNull() { return {kAnswerNull}; }
constexpr ComponentAnswer AnswerError(HRESULT code) {
  return {kAnswerError, static_cast<LONG>(code)};
}
constexpr ComponentAnswer AnswerNullDispatch() { return {kAnswerNullDispatch}; }
constexpr ComponentAnswer AnswerNullUnknown() { return {kAnswerNullUnknown}; }
constexpr ComponentAnswer AnswerNewObject() { return {kAnswerNewObject}; }
constexpr ComponentAnswer AnswerFaultingObject() { return {kAnswerFaultingObject}; }
constexpr ComponentAnswer AnswerRefusedTag(LONG value) { return {kAnswerRefusedTag, value}; }
constexpr ComponentAnswer AnswerObjectArray(LONG count) { return {kAnswerObjectArray, count}; }

}  // namespace lookup_test
