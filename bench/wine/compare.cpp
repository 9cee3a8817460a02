// GetConnectionProperty of the loaded Tarvolin.DLL against the bare sequence of platform calls
// it can't do without (tests/support/bare_sequence.h), on the same component in the same run,
// in alternating batches. Then where the time of one lookup goes.
#include <cstdio>
#include <memory>
#include <string>

#include "bench/wine/component_setting.h"
#include "bench/wine/wine_bench.h"
#include "tests/support/bare_sequence.h"
#include "tools/query/variant_text.h"

namespace wine_bench {
namespace {

// A setting's target and its default run. Short batches and many rounds: the two sides of a
// round run within milliseconds of each other, so that the machine's load, which changes by
// the second, falls on both.
struct SettingPlan {
  double targetRatio;
  int rounds;
  int batch;
};

SettingPlan PlanFor(bool inProcess) {
  return inProcess ? SettingPlan{1.03, 1001, 10} : SettingPlan{1.01, 401, 2};
}

// Both sides answer the case as the host must see it; a few calls also warm both up.
bool AnswersRight(const LookupCase& lookupCase, const VARIANT& defaultValue, std::string* problem) {
  for (const auto& [side, lookUp] :
       {std::pair<const char*, LookUpFunction>{"library", &LibraryLookUp},
        {"bare", &bare::LookUp}}) {
    for (int call = 0; call < 5; ++call) {
      VARIANT answer = lookUp(lookupCase.name, defaultValue);
      const bool right = lookup_cases::IsExpected(answer, lookupCase.answer);
      if (!right) {
        *problem = std::string(side) + " answered " + tarvolin::query::DescribeVariant(answer) +
                   ", not " + lookupCase.answer;
      }
      VariantClear(&answer);
      if (!right) {
        return false;
      }
    }
  }
  return true;
}

void PrintSteps(ComponentSetting& setting, int calls) {
  if (calls == 0 || setting.Cases().empty()) {
    return;
  }
  const LookupCase& first = *setting.Cases().front();
  std::string problem;
  if (!setting.Prepare(first, &problem)) {
    std::printf("\nno step times: %s\n", problem.c_str());
    return;
  }
  PrintBareSteps(first.label, first.name, calls);
  setting.Finish(&problem);
  PrintLibraryAdditions(calls);
}

}  // namespace

int RunComparison(const CompareOptions& options) {
  std::string problem;
  std::unique_ptr<ComponentSetting> setting =
      options.inProcess ? MakeInProcessSetting(&problem) : MakeCrossProcessSetting(&problem);
  if (setting == nullptr) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 2;
  }
  const SettingPlan plan = PlanFor(options.inProcess);
  const int rounds = options.rounds > 0 ? options.rounds : plan.rounds;
  const int batch = options.batch > 0 ? options.batch : plan.batch;
  std::printf(
      "%s\n%d rounds of one batch of %d calls per side, alternating. Per call: the median over\n"
      "each side's batches; ratio: the median of the rounds' library/bare ratios (target <= "
      "%.2f);\nextra: the median of the rounds' differences.\n\n",
      setting->Description(), rounds, batch, plan.targetRatio);
  if (options.control) {
    std::printf("CONTROL RUN: the bare sequence on both sides.\n\n");
  }
  std::printf("  %-18s %11s %11s %7s %15s %15s %11s\n", "case", "library us", "bare us", "ratio",
              "95% interval", "rounds' IQR", "extra us");
  std::fflush(stdout);

  int failures = 0;
  for (const LookupCase* lookupCase : setting->Cases()) {
    VARIANT defaultValue = lookup_cases::MakeDefault(*lookupCase);
    std::string caseProblem;
    const bool answered = setting->Prepare(*lookupCase, &caseProblem) &&
                          AnswersRight(*lookupCase, defaultValue, &caseProblem);
    if (answered) {
      const Summary summary =
          TimeInterleaved(options.control ? &bare::LookUp : &LibraryLookUp, &bare::LookUp,
                          lookupCase->name, defaultValue, rounds, batch);
      std::printf("  %-18s %11.2f %11.2f %7.3f %7.3f-%-7.3f %7.3f-%-7.3f %11.2f%s\n",
                  lookupCase->label, summary.libraryMedian, summary.bareMedian, summary.ratio,
                  summary.ratioLow95, summary.ratioHigh95, summary.ratioQ1, summary.ratioQ3,
                  summary.extraMicroseconds,
                  summary.ratio <= plan.targetRatio ? "" : "  over target");
    }
    std::string finishProblem;
    const bool balanced = setting->Finish(&finishProblem);
    if (!answered || !balanced) {
      std::printf("  %-18s FAILED: %s\n", lookupCase->label,
                  (answered ? finishProblem : caseProblem).c_str());
      ++failures;
    }
    std::fflush(stdout);
    VariantClear(&defaultValue);
  }

  PrintSteps(*setting, options.steps);
  if (!setting->Close(&problem)) {
    std::printf("\nFAILED: %s\n", problem.c_str());
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace wine_bench
