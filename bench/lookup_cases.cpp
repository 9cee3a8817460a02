/*
 * Defines scripted lookups, each with the script for its component, the default passed in and the
 * answer that must come back, and checks and describes such answers. A case without default text
 * gets the integer 0 from MakeDefault. IsExpected compares an answer with a case's expectation,
 * and the two Describe overloads word both in the same form, so that a mismatch can be read side
 * by side.
 */
#include "bench/lookup_cases.h"

#include <cstdio>
#include <cstring>

#include "tests/support/test_values.h"

namespace lookup_cases {
namespace {

using scripted::Script;
using scripted::Value;

// The cast gives %X the unsigned value it needs: DISP_E_EXCEPTION prints as VT_ERROR 0x80020009,
// 19 characters, which fits the buffer with its terminator.
std::string ErrorText(SCODE code) {
  char text[32];
  std::snprintf(text, sizeof(text), "VT_ERROR 0x%08X", static_cast<unsigned>(code));
  return text;
}

}  // namespace

const LookupCase kStringAnswer{
    "StringAnswer",
    "Region",
    nullptr,
    true,
    [](Script& s) { s.Answer(WIDE("Region"), Value::Text(WIDE("eu-west"))); },
    {VT_BSTR, 0, "eu-west"}};

// Nothing is scripted for the name, so the answer must be the default.
const LookupCase kEmptyAnswer{"EmptyAnswer", "Missing",      "fallback",
                              true,          [](Script&) {}, {VT_BSTR, 0, "fallback"}};

const LookupCase kLogStatusDecided{"LogStatusDecided",
                                   "LogStatus",
                                   nullptr,
                                   true,
                                   [](Script& s) {
                                     // The answer must be 1, neither the scripted 7 nor the
                                     // default 0, so a lookup that just passes the component's
                                     // value on fails here.
                                     s.Answer(WIDE("SubID"), Value::Text(WIDE("super")));
                                     s.Answer(WIDE("LogStatus"), Value::Integer(7));
                                   },
                                   {VT_I4, 1, nullptr}};

const LookupCase kFailingCall{"FailingCall",
                              "Broken",
                              "fallback",
                              true,
                              [](Script& s) { s.Fail(WIDE("Broken"), DISP_E_EXCEPTION); },
                              {VT_BSTR, 0, "fallback"}};

const LookupCase kNotRegistered{"NotRegistered", "Region",       "fallback",
                                false,           [](Script&) {}, {VT_BSTR, 0, "fallback"}};

const LookupCase kLogStatusUndecided{"LogStatusUndecided",
                                     "LogStatus",
                                     nullptr,
                                     true,
                                     [](Script& s) {
                                       // Differs from kLogStatusDecided only in the capital S, and
                                       // here the scripted 7 must come through: the pair holds the
                                       // lookup to a case-sensitive test of SubID.
                                       s.Answer(WIDE("SubID"), Value::Text(WIDE("Super")));
                                       s.Answer(WIDE("LogStatus"), Value::Integer(7));
                                     },
                                     {VT_I4, 7, nullptr}};

VARIANT MakeDefault(const LookupCase& lookupCase) {
  return lookupCase.defaultText == nullptr ? scripted::IntegerVariant(0)
                                           : scripted::TextVariant(lookupCase.defaultText);
}

bool IsExpected(const VARIANT& answer, const Expected& expected) {
  if (answer.vt != expected.vt) {
    return false;
  }
  switch (answer.vt) {
    case VT_I4:
      return answer.lVal == expected.integer;
    case VT_ERROR:
      return answer.scode == expected.integer;
    case VT_BSTR:
      // A null string never matches, and the check keeps it away from Narrow.
      return answer.bstrVal != nullptr && scripted::Narrow(answer.bstrVal) == expected.text;
    default:
      // Types without a case above are compared by tag alone.
      return true;
  }
}

std::string Describe(const VARIANT& value) {
  switch (value.vt) {
    case VT_I4:
      return "VT_I4 " + std::to_string(value.lVal);
    case VT_ERROR:
      return ErrorText(value.scode);
    case VT_BSTR:
      return value.bstrVal == nullptr ? "VT_BSTR null"
                                      : "VT_BSTR \"" + scripted::Narrow(value.bstrVal) + "\"";
    default:
      return "vt " + std::to_string(value.vt);
  }
}

std::string Describe(const Expected& expected) {
  switch (expected.vt) {
    case VT_I4:
      return "VT_I4 " + std::to_string(expected.integer);
    case VT_ERROR:
      return ErrorText(expected.integer);
    case VT_BSTR:
      return std::string("VT_BSTR \"") + expected.text + "\"";
    default:
      return "vt " + std::to_string(expected.vt);
  }
}

}  // namespace lookup_cases
