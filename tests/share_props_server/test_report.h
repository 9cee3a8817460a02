// A tiny report for the server's client-side checks: each failed check prints what was
// expected, and the program's exit code says whether any failed.
#pragma once

#include <cstdio>
#include <string>

namespace share_props_test {

inline int& FailureCount() {
  static int failures = 0;
  return failures;
}

// Records one check; what says which case and what was expected.
inline bool Check(bool passed, const std::string& what) {
  if (!passed) {
    ++FailureCount();
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    std::fflush(stderr);
  }
  return passed;
}

}  // namespace share_props_test
