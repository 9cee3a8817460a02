// The clock, and the statistics of library against bare in alternating rounds.
#include "bench/wine/wine_bench.h"

#include <algorithm>
#include <cmath>

namespace wine_bench {
namespace {

// Clearing the answer is part of the measured time, on both sides alike, because a caller has to
// do it after every lookup.
double BatchMicrosecondsPerCall(LookUpFunction lookUp, const char* name,
                                const VARIANT& defaultValue, int batch) {
  const double start = NowMicroseconds();
  for (int i = 0; i < batch; ++i) {
    VARIANT answer = lookUp(name, defaultValue);
    VariantClear(&answer);
  }
  return (NowMicroseconds() - start) / batch;
}

}  // namespace

double NowMicroseconds() {
  // The counter's frequency is fixed while the system runs, so it is read once. Initialising a
  // local static is thread-safe, which matters because the soaking threads call this concurrently.
  static const double ticksPerMicrosecond = [] {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(frequency.QuadPart) / 1e6;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / ticksPerMicrosecond;
}

// Interpolates linearly between the two nearest sorted values; fraction must lie in 0 to 1. For
// {1, 2, 3, 4} and 0.25 the position is 0.75, so the result is 1 * 0.25 + 2 * 0.75 = 1.75. It
// sorts its own copy, so the caller's order survives.
double Quantile(std::vector<double> values, double fraction) {
  if (values.empty()) {
    return NAN;
  }
  std::sort(values.begin(), values.end());
  const double position = fraction * static_cast<double>(values.size() - 1);
  const std::size_t below = static_cast<std::size_t>(position);
  // At fraction 1 there is no value above the last, so the index is held at the end.
  const std::size_t above = std::min(below + 1, values.size() - 1);
  const double weight = position - static_cast<double>(below);
  return values[below] * (1 - weight) + values[above] * weight;
}

Summary TimeInterleaved(LookUpFunction library, LookUpFunction bare, const char* name,
                        const VARIANT& defaultValue, int rounds, int batch) {
  std::vector<double> libraryTimes;  // per call, in round order
  std::vector<double> bareTimes;
  std::vector<double> ratios;
  std::vector<double> differences;
  for (int round = 0; round < rounds; ++round) {
    const bool libraryFirst = round % 2 == 0;
    const double firstTime =
        BatchMicrosecondsPerCall(libraryFirst ? library : bare, name, defaultValue, batch);
    const double secondTime =
        BatchMicrosecondsPerCall(libraryFirst ? bare : library, name, defaultValue, batch);
    libraryTimes.push_back(libraryFirst ? firstTime : secondTime);
    bareTimes.push_back(libraryFirst ? secondTime : firstTime);
    // Dividing within the round, before any median is taken, cancels slowness that hit both
    // batches.
    ratios.push_back(libraryTimes.back() / bareTimes.back());
    differences.push_back(libraryTimes.back() - bareTimes.back());
  }
  Summary summary;
  summary.libraryMedian = Median(libraryTimes);
  summary.bareMedian = Median(bareTimes);
  summary.ratio = Median(ratios);
  summary.ratioQ1 = Quantile(ratios, 0.25);
  summary.ratioQ3 = Quantile(ratios, 0.75);
  summary.extraMicroseconds = Median(differences);
  // The median lies between the order statistics n/2 -+ 0.98 sqrt(n) with 95% confidence.
  std::sort(ratios.begin(), ratios.end());
  const double n = static_cast<double>(ratios.size());
  const double halfWidth = 0.98 * std::sqrt(n);
  const auto rank = [&](double r) {
    return ratios[static_cast<std::size_t>(std::clamp(r, 0.0, n - 1))];
  };
  // With 100 rounds halfWidth is 9.8, so the bounds are ratios[40] and ratios[60]. With 3 rounds
  // the ranks -1 and 4 are clamped to 0 and 2, the whole range. The empty check must come first,
  // since clamp needs a non-negative n - 1.
  summary.ratioLow95 = ratios.empty() ? NAN : rank(std::floor(n / 2 - halfWidth));
  summary.ratioHigh95 = ratios.empty() ? NAN : rank(std::ceil(n / 2 + halfWidth));
  return summary;
}

}  // namespace wine_bench
