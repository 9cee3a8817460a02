#include "tests/support/lookup_cases.h"

#include "tests/lookup/log_status_table.h"
#include "tests/support/test_values.h"
#include "tools/query/variant_text.h"

namespace lookup_cases {
namespace {

using scripted::Script;
using scripted::Value;

}  // namespace

const LookupCase kStringAnswer{
    "StringAnswer",
    "Region",
    nullptr,
    true,
    [](Script& s) { s.Answer(WIDE("Region"), Value::Text(WIDE("eu-west"))); },
    "VT_BSTR \"eu-west\""};

// No rule is added, so Invoke succeeds with an empty value and the default must stand in.
const LookupCase kEmptyAnswer{"EmptyAnswer", "Missing",      "fallback",
                              true,          [](Script&) {}, "VT_BSTR \"fallback\""};

const LookupCase kLogStatusDecided{"LogStatusDecided",
                                   "LogStatus",
                                   nullptr,
                                   true,
                                   [](Script& s) {
                                     s.Answer(WIDE("SubID"),
                                              Value::Text(lookup_test::kDecidingSubId));
                                     s.Answer(WIDE("LogStatus"), Value::Integer(7));
                                   },
                                   "VT_I4 1"};

const LookupCase kFailingCall{"FailingCall",
                              "Broken",
                              "fallback",
                              true,
                              [](Script& s) { s.Fail(WIDE("Broken"), DISP_E_EXCEPTION); },
                              "VT_BSTR \"fallback\""};

const LookupCase kNotRegistered{"NotRegistered", "Region",       "fallback",
                                false,           [](Script&) {}, "VT_BSTR \"fallback\""};

// 7 differs from both the decided answer 1 and kIntegerDefault, so it can only come from the
// second call.
const LookupCase kLogStatusUndecided{"LogStatusUndecided",
                                     "LogStatus",
                                     nullptr,
                                     true,
                                     [](Script& s) {
                                       s.Answer(WIDE("SubID"), Value::Text(WIDE("Super")));
                                       s.Answer(WIDE("LogStatus"), Value::Integer(7));
                                     },
                                     "VT_I4 7"};

// Only a null defaultText picks the integer; "" would still make a string.
VARIANT MakeDefault(const LookupCase& lookupCase) {
  return lookupCase.defaultText == nullptr ? scripted::IntegerVariant(kIntegerDefault)
                                           : scripted::TextVariant(lookupCase.defaultText);
}

// The text includes the type, so VT_I4 7 doesn't pass for a VT_BSTR "7".
bool IsExpected(const VARIANT& answer, const char* expected) {
  return tarvolin::query::DescribeVariant(answer) == expected;
}

}  // namespace lookup_cases
