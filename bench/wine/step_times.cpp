// Where a lookup's time goes: the bare sequence's platform calls one by one, and the library's
// additions one by one.
#include <array>
#include <cstdio>
#include <string>

#include "automation/contained_call.h"
#include "bench/wine/wine_bench.h"
#include "lookup/share_props_names.h"

namespace wine_bench {
namespace {

struct StepTime {
  std::string step;
  double microseconds;  // median per call
};

// CoCreateInstance may then pick a DLL or an EXE on this machine, so one sequence serves for
// timing both kinds of component.
constexpr DWORD kAnyServer = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// The length of -1 makes both conversions count the terminating null. "Region" gives counted = 7
// and a BSTR of length 6; the second call writes all 7 characters, the last into the room
// SysAllocStringLen keeps for the terminator. The caller frees the result.
BSTR Widen(const char* name) {
  const int counted = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
  BSTR wide = SysAllocStringLen(nullptr, static_cast<UINT>(counted - 1));
  MultiByteToWideChar(CP_ACP, 0, name, -1, wide, counted);
  return wide;
}

// Runs body in `batches` batches of kBatch; the median time of one run of it. Small pieces are
// timed in batches because reading the clock costs about as much as they do.
constexpr int kBatch = 100;

// Each batch gives one sample, its duration divided by 100: a batch of 250 us counts as 2.5 us per
// run, the loop's own cost included. A batch that the scheduler interrupts spoils one sample,
// which the median largely ignores.
template <class Body>
double MedianMicroseconds(int batches, Body body) {
  std::vector<double> times;
  for (int b = 0; b < batches; ++b) {
    const double start = NowMicroseconds();
    for (int i = 0; i < kBatch; ++i) {
      body();
    }
    times.push_back((NowMicroseconds() - start) / kBatch);
  }
  return Median(times);
}

// The bare sequence for name, step by step, over `calls` calls.
std::vector<StepTime> TimeBareSteps(const char* name, int calls) {
  // These names must stand in the order of the clock readings below, since step s is at[s + 1] -
  // at[s]. Seven names need eight readings: "name widened to a BSTR", index 2, is at[3] - at[2]. A
  // step added to the loop or moved there needs the same change here.
  static const char* const kSteps[] = {
      "CLSIDFromProgID", "CoCreateInstance", "name widened to a BSTR", "GetIDsOfNames",
      "Invoke",          "Release",          "answer and name freed"};
  constexpr std::size_t kCount = std::size(kSteps);
  std::array<std::vector<double>, kCount> times;
  for (int i = 0; i < calls; ++i) {
    std::array<double, kCount + 1> at;
    std::size_t step = 0;
    at[step++] = NowMicroseconds();
    CLSID clsid;
    if (CLSIDFromProgID(tarvolin::kSharePropsProgId, &clsid) != S_OK) {
      // One failed call discards the samples of all earlier ones: the caller gets an empty list,
      // not medians over fewer calls.
      return {};
    }
    at[step++] = NowMicroseconds();
    IDispatch* component = nullptr;
    if (CoCreateInstance(clsid, nullptr, kAnyServer, IID_IDispatch,
                         reinterpret_cast<void**>(&component)) != S_OK) {
      return {};
    }
    at[step++] = NowMicroseconds();
    BSTR wideName = Widen(name);
    at[step++] = NowMicroseconds();
    LPOLESTR names[] = {const_cast<LPOLESTR>(tarvolin::kGetPropertyMember)};
    DISPID id = DISPID_UNKNOWN;
    component->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    at[step++] = NowMicroseconds();
    VARIANT args[2];
    // DISPPARAMS holds arguments last to first, so the process ID in args[1] is the member's first
    // parameter and the name in args[0] its second.
    args[0].vt = VT_BSTR;
    args[0].bstrVal = wideName;
    args[1].vt = VT_I4;
    args[1].lVal = static_cast<LONG>(GetCurrentProcessId());
    DISPPARAMS params{args, nullptr, 2, 0};
    VARIANT answer;
    answer.vt = VT_EMPTY;
    component->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &answer, nullptr,
                      nullptr);
    at[step++] = NowMicroseconds();
    component->Release();
    at[step++] = NowMicroseconds();
    VariantClear(&answer);
    // Invoke leaves the arguments to its caller, and args[0] shares this pointer. Clearing args as
    // well would free the string twice.
    SysFreeString(wideName);
    at[step++] = NowMicroseconds();
    for (std::size_t s = 0; s < kCount; ++s) {
      times[s].push_back(at[s + 1] - at[s]);
    }
  }
  std::vector<StepTime> steps;
  for (std::size_t s = 0; s < kCount; ++s) {
    steps.push_back({kSteps[s], Median(times[s])});
  }
  return steps;
}

// The library's additions, each on its own, in `batches` batches of 100.
std::vector<StepTime> TimeLibraryAdditions(int batches) {
  std::vector<StepTime> steps;
  steps.push_back({"a call through the contained-call frame, less the call", [&] {
                     auto nothing = [] { return S_OK; };
                     return MedianMicroseconds(batches, [&] { tarvolin::CallContained(nothing); });
                   }()});
  steps.push_back({"a BSTR of a constant made and freed", MedianMicroseconds(batches, [] {
                     SysFreeString(SysAllocString(tarvolin::kGetPropertyMember));
                   })});
  steps.push_back({"a VT_BSTR argument copied and cleared", [&] {
                     VARIANT source;
                     // The source is made once, outside the timed body, so a run pays only for the
                     // copy's own string.
                     source.vt = VT_BSTR;
                     source.bstrVal = SysAllocString(L"Region");
                     const double time = MedianMicroseconds(batches, [&] {
                       VARIANT copy;
                       // VariantCopy clears its destination first, so the copy must hold a valid
                       // type before the call.
                       copy.vt = VT_EMPTY;
                       VariantCopy(&copy, &source);
                       VariantClear(&copy);
                     });
                     VariantClear(&source);
                     return time;
                   }()});
  return steps;
}

}  // namespace

void PrintBareSteps(const char* label, const char* name, int calls) {
  const std::vector<StepTime> bareSteps = TimeBareSteps(name, calls);
  std::printf("\nThe bare sequence step by step (%s, median of %d calls):\n", label, calls);
  // Medians don't add up exactly, so this total only approximates the median of a whole call. It
  // stays 0 when no step was measured.
  double total = 0;
  for (const StepTime& step : bareSteps) {
    std::printf("  %-58s %10.2f us\n", step.step.c_str(), step.microseconds);
    total += step.microseconds;
  }
  std::printf("  %-58s %10.2f us\n", "sum of the medians", total);
}

void PrintLibraryAdditions(int batches) {
  std::printf("\nWhat the library adds, each on its own (median of %d batches of 100):\n", batches);
  for (const StepTime& step : TimeLibraryAdditions(batches)) {
    std::printf("  %-58s %10.3f us\n", step.step.c_str(), step.microseconds);
  }
}

}  // namespace wine_bench
