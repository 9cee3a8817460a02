/*
 * Runs each benchmark case through the library and then through the bare sequence, one block per
 * pair, with callgrind's counters zeroed after a warm-up call and dumped under the block's label.
 */
#include "bench/instruction_counts.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(label) static_cast<void>(label)
#endif

#include <string>

#include "tests/support/bare_sequence.h"
#include "bench/thread_session.h"

namespace bench {
namespace {

void RunBlock(const lookup_cases::LookupCase& lookupCase, const char* side, LookUpFunction lookUp,
              int calls) {
  const ThreadSession session(lookupCase);
  VARIANT warmUp = lookUp(lookupCase.name, session.Default());
  VariantClear(&warmUp);
  // Zeroing after the session is built and the first answer freed keeps one-time costs out of the
  // block's count.
  CALLGRIND_ZERO_STATS;
  for (int i = 0; i < calls; ++i) {
    VARIANT answer = lookUp(lookupCase.name, session.Default());
    VariantClear(&answer);
  }
  const std::string label = std::string(side) + "/" + lookupCase.label;
  CALLGRIND_DUMP_STATS_AT(label.c_str());
}

}  // namespace

void RunForInstructionCounts(int calls) {
  for (const lookup_cases::LookupCase* lookupCase : lookup_cases::kBenchCases) {
    RunBlock(*lookupCase, "Library", &LibraryLookUp, calls);
    RunBlock(*lookupCase, "Bare", &bare::LookUp, calls);
  }
}

}  // namespace bench
