// GetConnectionProperty against the bare sequence of platform calls it can't do without, on
// the same scripted component in the same run; and two threads against one. Prints Google
// Benchmark's table, then the ratios: library over bare, and two threads' calls per second
// over one thread's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/bare_sequence.h"
#include "bench/instruction_counts.h"
#include "tests/support/lookup_cases.h"
#include "tools/query/variant_text.h"
#include "bench/thread_session.h"
#include "standin_control.h"

namespace {

using bench::LookUpFunction;
using bench::ThreadSession;
using lookup_cases::LookupCase;

// Each benchmark thread runs this body, so each builds its own session. One untimed call comes
// first: it checks the answer, so that a wrong lookup is never timed, and it keeps first-call
// costs out of the loop.
void RunLookups(benchmark::State& state, const LookupCase* lookupCase, LookUpFunction lookUp) {
  ThreadSession session(*lookupCase);
  {
    VARIANT first = lookUp(lookupCase->name, session.Default());
    const bool right = lookup_cases::IsExpected(first, lookupCase->answer);
    if (!right) {
      const std::string message =
          "answered " + tarvolin::query::DescribeVariant(first) + ", not " + lookupCase->answer;
      // After SkipWithError the timed loop makes no iterations, and ReportRuns drops the run, so a
      // wrong answer never enters the ratios.
      state.SkipWithError(message.c_str());
    }
    VariantClear(&first);
  }
  // Read after the check, so that neither this session's setup nor its first call adds to the
  // average that kAvgIterations works out.
  const std::uint64_t allocationsBefore = standin::AllocationCount();
  for (auto _ : state) {
    VARIANT answer = lookUp(lookupCase->name, session.Default());
    benchmark::DoNotOptimize(answer);
    VariantClear(&answer);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(standin::AllocationCount() - allocationsBefore),
                         benchmark::Counter::kAvgIterations);
}

// Takes its own copy, since it sorts. The list must not be empty, which holds for stored runs
// because ReportRuns creates an entry only to add to it. An even count averages the middle two: 4,
// 1, 3, 2 sorts to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Google Benchmark's console table, and the runs kept for the ratios. Real time is what a
// host waits; CPU time is what the calls cost the thread, which other load on the machine
// disturbs less, and which rises with two threads only where they contend.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Of the aggregates only the median is kept; a mean or a deviation stored among the timings
      // would distort the medians taken later.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median)) {
        continue;
      }
      // run_name leaves out the aggregate's suffix, so a repetition and its median have the same
      // key in their two maps.
      Measured& measured = (median ? medians_ : repetitions_)[run.run_name.str()];
      measured.realNanoseconds.push_back(run.GetAdjustedRealTime());
      measured.cpuNanoseconds.push_back(run.GetAdjustedCPUTime());
      // at() throws for a missing counter: items_per_second comes from SetItemsProcessed and
      // allocs from RunLookups, so a benchmark registered here must set both.
      measured.callsPerSecond.push_back(run.counters.at("items_per_second"));
      measured.allocations = run.counters.at("allocs");
    }
  }

  void PrintRatios() const {
    std::printf("\nLibrary over bare (medians per call):\n");
    std::printf("  %-18s %10s %10s %8s %10s %10s %8s %14s\n", "case", "lib real", "bare real",
                "ratio", "lib CPU", "bare CPU", "ratio", "allocs lib/bare");
    for (const LookupCase* lookupCase : lookup_cases::kBenchCases) {
      const Measured* library = Find(std::string("Library/") + lookupCase->label);
      const Measured* bare = Find(std::string("Bare/") + lookupCase->label);
      if (library == nullptr || bare == nullptr) {
        continue;
      }
      const double libraryReal = Median(library->realNanoseconds);
      const double bareReal = Median(bare->realNanoseconds);
      const double libraryCpu = Median(library->cpuNanoseconds);
      const double bareCpu = Median(bare->cpuNanoseconds);
      std::printf("  %-18s %10.1f %10.1f %8.3f %10.1f %10.1f %8.3f %9.1f/%.1f\n", lookupCase->label,
                  libraryReal, bareReal, libraryReal / bareReal, libraryCpu, bareCpu,
                  libraryCpu / bareCpu, library->allocations, bare->allocations);
    }
    std::printf("\nTwo threads against one (StringAnswer, medians):\n");
    std::printf("  %-8s %12s %12s %8s %12s %12s %8s\n", "", "calls/s one", "calls/s two", "ratio",
                "CPU ns one", "CPU ns two", "ratio");
    for (const char* side : {"Library", "Bare"}) {
      // The name as Google Benchmark builds it: UseRealTime adds /real_time and Threads(2) then
      // adds /threads:2, giving Threads/Library/StringAnswer/real_time/threads:2.
      const std::string family = std::string("Threads/") + side + "/StringAnswer/real_time";
      const Measured* one = Find(family + "/threads:1");
      const Measured* two = Find(family + "/threads:2");
      if (one == nullptr || two == nullptr) {
        continue;
      }
      // The rate covers both threads together, so 1000000 calls/s with one and 1900000 with two
      // print 1.900, and 2.000 would be perfect scaling. CPU time is per call, so its ratio stays
      // near 1 while the threads don't contend.
      const double oneRate = Median(one->callsPerSecond);
      const double twoRate = Median(two->callsPerSecond);
      const double oneCpu = Median(one->cpuNanoseconds);
      const double twoCpu = Median(two->cpuNanoseconds);
      std::printf("  %-8s %12.0f %12.0f %8.3f %12.1f %12.1f %8.3f\n", side, oneRate, twoRate,
                  twoRate / oneRate, oneCpu, twoCpu, twoCpu / oneCpu);
    }
  }

 private:
  struct Measured {
    std::vector<double> realNanoseconds;
    std::vector<double> cpuNanoseconds;
    std::vector<double> callsPerSecond;
    double allocations = 0;
  };

  // The repetitions themselves where they were reported, else their median.
  const Measured* Find(const std::string& name) const {
    for (const auto* runs : {&repetitions_, &medians_}) {
      // Cases are asked for without the /real_time that UseRealTime appended, so
      // Library/StringAnswer is found under the second name; the Threads names carry it already
      // and match under the first.
      for (const std::string& candidate : {name, name + "/real_time"}) {
        const auto found = runs->find(candidate);
        if (found != runs->end()) {
          return &found->second;
        }
      }
    }
    return nullptr;
  }

  std::map<std::string, Measured> repetitions_;
  std::map<std::string, Measured> medians_;
};

// The names built here are the keys PrintRatios looks up, so a changed prefix must change there
// too, or its rows silently vanish.
void RegisterBenchmarks() {
  for (const LookupCase* lookupCase : lookup_cases::kBenchCases) {
    benchmark::RegisterBenchmark((std::string("Library/") + lookupCase->label).c_str(), RunLookups,
                                 lookupCase, &bench::LibraryLookUp)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string("Bare/") + lookupCase->label).c_str(), RunLookups,
                                 lookupCase, &bare::LookUp)
        ->UseRealTime();
  }
  for (const auto& [side, lookUp] :
       {std::pair<const char*, LookUpFunction>{"Library", &bench::LibraryLookUp},
        {"Bare", &bare::LookUp}}) {
    benchmark::RegisterBenchmark((std::string("Threads/") + side + "/StringAnswer").c_str(),
                                 RunLookups, &lookup_cases::kStringAnswer, lookUp)
        ->Threads(1)
        ->Threads(2)
        ->UseRealTime();
  }
}

constexpr char kInstructionsOption[] = "--instructions=";

}  // namespace

// --instructions=N: no timing, N calls per case and side in blocks for callgrind
// (instruction_counts.h); anything else goes to Google Benchmark.
int main(int argc, char** argv) {
  thread_scripts::Register();
  if (argc == 2 &&
      std::strncmp(argv[1], kInstructionsOption, sizeof(kInstructionsOption) - 1) == 0) {
    // sizeof counts the terminator, so 16 - 1 = 15 characters are compared and skipped:
    // --instructions=500 leaves 500 for atoi. Text that is no number gives 0, and then only the
    // warm-up calls run.
    bench::RunForInstructionCounts(std::atoi(argv[1] + sizeof(kInstructionsOption) - 1));
    return 0;
  }
  RegisterBenchmarks();
  benchmark::Initialize(&argc, argv);
  // Initialize has taken its own flags out of argv, so whatever is left is unknown.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
