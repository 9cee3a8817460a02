// What the files of tarvolin_wine_bench (main.cpp) have in common: its two runs, the library
// entry they call, and the timing they share.
#pragma once

#include <utility>
#include <vector>

#include "platform_api.h"

namespace wine_bench {

struct CompareOptions {
  bool inProcess = true;  // the scripted server DLL; false: ShareProps.exe
  int rounds = 0;         // 0: the setting's own
  int batch = 0;          // calls per side and round; 0: the setting's own
  int steps = 200;        // calls timed step by step, batches of each addition; 0: none
  bool control = false;   // the bare sequence on both sides
};

// GetConnectionProperty against the bare sequence on the same component, then where the time
// of one lookup goes (compare.cpp). The calling thread is in a single-threaded apartment.
int RunComparison(const CompareOptions& options);

// Threads asking ShareProps.exe through the library (soak.cpp), registered as a GoogleTest
// test for RUN_ALL_TESTS. The calling thread is in the multithreaded apartment; each soaking
// thread initialises COM for itself.
void RegisterSoak(int threadCount, long callsPerThread);

// One way of answering a lookup; the result is the caller's (VariantClear it).
using LookUpFunction = VARIANT (*)(const char* name, const VARIANT& defaultValue);

// The loaded Tarvolin.DLL's entry in the shape of the bare sequence (bare::LookUp).
VARIANT LibraryLookUp(const char* name, const VARIANT& defaultValue);

// Microseconds since an arbitrary start, from QueryPerformanceCounter.
double NowMicroseconds();

double Quantile(std::vector<double> values, double fraction);
inline double Median(std::vector<double> values) { return Quantile(std::move(values), 0.5); }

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

// Library against bare in alternating batches on the same component, so that whatever the
// machine does meanwhile (other builds, the wineserver, the other process's scheduling) falls
// on both sides alike: rounds x (one batch of each side), even rounds starting with the
// library, odd ones with bare, so that a slow drift doesn't favour the side that always comes
// second. Figures are microseconds per call.
Summary TimeInterleaved(LookUpFunction library, LookUpFunction bare, const char* name,
                        const VARIANT& defaultValue, int rounds, int batch);

// Where a lookup's time goes (step_times.cpp): each platform call of the bare sequence for
// name timed on its own over `calls` calls, and the pieces the library adds to it (its
// contained-call frame, its own strings and argument copies) in `batches` batches of 100, so
// that a gap between library and bare can be put down to its parts.
void PrintBareSteps(const char* label, const char* name, int calls);
void PrintLibraryAdditions(int batches);

}  // namespace wine_bench
