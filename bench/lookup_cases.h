// The lookups that benchmarks, allocation counts, sweeps and soaks share: each names a
// property, a default, what the scripted component answers, and the answer the host must get.
#pragma once

#include <string>

#include "platform_api.h"
#include "tests/support/scripted_component.h"

namespace lookup_cases {

// An answer as tests expect it: the tag, and the integer (VT_I4, VT_ERROR) or ASCII text
// (VT_BSTR) it carries.
struct Expected {
  VARTYPE vt;
  LONG integer;
  const char* text;
};

struct LookupCase {
  const char* label;
  const char* name;
  const char* defaultText;  // the default is VT_BSTR of this text; null: VT_I4 0
  bool registered;          // false: no class answers to the ProgID at all
  void (*script)(scripted::Script& script);
  Expected answer;
};

// A string answer; an empty answer with a string default; "LogStatus" in a process whose
// SubID is "super"; GetProperty failing with DISP_E_EXCEPTION; the ProgID not registered.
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

bool IsExpected(const VARIANT& answer, const Expected& expected);

// "VT_BSTR \"eu-west\"", "VT_I4 1", "VT_ERROR 0x8007000E": for messages.
std::string Describe(const VARIANT& value);
std::string Describe(const Expected& expected);

}  // namespace lookup_cases
