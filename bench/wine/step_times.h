// Where a lookup's time goes: each platform call of the bare sequence timed on its own, and
// the pieces the library adds to it (its contained-call frame, a raised HRESULT, its own
// strings and argument copies), so that a gap between library and bare can be put down to
// its parts.
#pragma once

#include <string>
#include <vector>

namespace wine_bench {

struct StepTime {
  std::string step;
  double microseconds;  // median per call
};

// The bare sequence for name, step by step, over `calls` calls.
std::vector<StepTime> TimeBareSteps(const char* name, int calls);

// The library's additions, each on its own, in `batches` batches of 100.
std::vector<StepTime> TimeLibraryAdditions(int batches);

}  // namespace wine_bench
