// Library against bare, timed in alternating batches on the same component, so that whatever
// the machine does meanwhile (other builds, the wineserver, the other process's scheduling)
// falls on both sides alike. Figures are microseconds per call.
#pragma once

#include <vector>

#include "platform_api.h"

namespace wine_bench {

// One way of answering a lookup; the result is the caller's (VariantClear it).
using LookUpFunction = VARIANT (*)(const char* name, const VARIANT& defaultValue);

struct InterleavedTimes {
  std::vector<double> library;  // per-call time of each batch, in round order
  std::vector<double> bare;
};

// rounds x (one batch of each side); even rounds start with the library, odd ones with bare,
// so that a slow drift doesn't favour the side that always comes second.
InterleavedTimes TimeInterleaved(LookUpFunction library, LookUpFunction bare, const char* name,
                                 const VARIANT& defaultValue, int rounds, int batch);

struct Summary {
  double libraryMedian = 0;  // per call, over the batches of that side
  double bareMedian = 0;
  // The ratio library/bare of each round's two batches: its median, the 95% confidence
  // interval of that median (distribution-free, from the order statistics), and its
  // quartiles, which show how noisy the machine was.
  double ratio = 0;
  double ratioLow95 = 0;
  double ratioHigh95 = 0;
  double ratioQ1 = 0;
  double ratioQ3 = 0;
  // The median of each round's difference library - bare, per call.
  double extraMicroseconds = 0;
};

Summary Summarize(const InterleavedTimes& times);

double Quantile(std::vector<double> values, double fraction);
inline double Median(std::vector<double> values) { return Quantile(std::move(values), 0.5); }

// Microseconds since an arbitrary start, from QueryPerformanceCounter.
double NowMicroseconds();

}  // namespace wine_bench
