// The lookups that benchmarks, allocation counts, sweeps and soaks share: each names a
// property, a default, what the scripted component answers, and the answer the host must get.
#pragma once

#include "platform_api.h"
#include "tests/support/scripted_component.h"

namespace lookup_cases {

// The integer default: a value that no step of a lookup gives by accident (a zero-filled
// VT_I4 left on a failure path would read 0), so a host seeing it got its default.
inline constexpr LONG kIntegerDefault = 0x5EED;

struct LookupCase {
  const char* label;
  const char* name;
  const char* defaultText;  // the default is VT_BSTR of this text; null: kIntegerDefault
  bool registered;          // false: no class answers to the ProgID at all
  void (*script)(scripted::Script& script);
  const char* answer;  // as DescribeVariant shows it
};

// A string answer; an empty answer with a string default; "LogStatus" in a process whose
// SubID decides it (the test table's kDecidingSubId, never the library's own constant: a
// library that decided by another SubID fails these rows too); GetProperty failing with
// DISP_E_EXCEPTION; the ProgID not registered.
extern const LookupCase kStringAnswer;
extern const LookupCase kEmptyAnswer;
extern const LookupCase kLogStatusDecided;
extern const LookupCase kFailingCall;
extern const LookupCase kNotRegistered;
// "LogStatus" whose SubID doesn't match: two GetProperty calls on one component.
extern const LookupCase kLogStatusUndecided;

// The cases the benchmarks set against the bare sequence.
inline const LookupCase* const kBenchCases[] = {&kStringAnswer, &kEmptyAnswer, &kLogStatusDecided,
                                                &kFailingCall, &kNotRegistered};

// The case's default, owned by the caller (VariantClear it).
VARIANT MakeDefault(const LookupCase& lookupCase);

// Whether answer is the one described, as DescribeVariant shows it.
bool IsExpected(const VARIANT& answer, const char* expected);

}  // namespace lookup_cases
