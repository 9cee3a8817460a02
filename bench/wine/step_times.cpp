#include "bench/wine/step_times.h"

#include <array>

#include "automation/contained_call.h"
#include "bench/wine/interleaved_timing.h"
#include "platform_api.h"

namespace wine_bench {
namespace {

constexpr DWORD kAnyServer = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

BSTR Widen(const char* name) {
  const int counted = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
  BSTR wide = SysAllocStringLen(nullptr, static_cast<UINT>(counted - 1));
  MultiByteToWideChar(CP_ACP, 0, name, -1, wide, counted);
  return wide;
}

// Runs body in `batches` batches of kBatch; the median time of one run of it. Small pieces are
// timed in batches because reading the clock costs about as much as they do.
constexpr int kBatch = 100;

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

// Out of line, so that the compiler can't see the throw and its catch together.
[[gnu::noinline]] void Raise(HRESULT failure) { throw failure; }

// A holder whose release the unwinding must run, as the library's holders are.
volatile int releasedHolders = 0;
struct Holder {
  ~Holder() { releasedHolders = releasedHolders + 1; }
};

// The throw of a failed call as the library makes it: from `frames` nested frames, each
// holding something to release on the way out.
[[gnu::noinline]] void RaiseThroughHolders(int frames, HRESULT failure) {
  const Holder held;
  if (frames <= 1) {
    throw failure;
  }
  RaiseThroughHolders(frames - 1, failure);
}

}  // namespace

std::vector<StepTime> TimeBareSteps(const char* name, int calls) {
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
    if (CLSIDFromProgID(L"Vornalix.ShareProps", &clsid) != S_OK) {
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
    OLECHAR member[] = L"GetProperty";
    LPOLESTR names[] = {member};
    DISPID id = DISPID_UNKNOWN;
    component->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    at[step++] = NowMicroseconds();
    VARIANT args[2];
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

std::vector<StepTime> TimeLibraryAdditions(int batches) {
  std::vector<StepTime> steps;
  steps.push_back({"a call through the contained-call frame, less the call", [&] {
                     auto nothing = [] { return S_OK; };
                     return MedianMicroseconds(batches, [&] { tarvolin::CallContained(nothing); });
                   }()});
  steps.push_back({"an HRESULT thrown and caught", MedianMicroseconds(batches, [] {
                     try {
                       Raise(DISP_E_EXCEPTION);
                     } catch (HRESULT) {
                     }
                   })});
  steps.push_back(
      {"an HRESULT thrown through 3 frames with a holder each", MedianMicroseconds(batches, [] {
         try {
           RaiseThroughHolders(3, DISP_E_EXCEPTION);
         } catch (HRESULT) {
         }
       })});
  steps.push_back({"a BSTR of a constant made and freed", MedianMicroseconds(batches, [] {
                     SysFreeString(SysAllocString(L"GetProperty"));
                   })});
  steps.push_back({"a VT_BSTR argument copied and cleared", [&] {
                     VARIANT source;
                     source.vt = VT_BSTR;
                     source.bstrVal = SysAllocString(L"Region");
                     const double time = MedianMicroseconds(batches, [&] {
                       VARIANT copy;
                       copy.vt = VT_EMPTY;
                       VariantCopy(&copy, &source);
                       VariantClear(&copy);
                     });
                     VariantClear(&source);
                     return time;
                   }()});
  return steps;
}

}  // namespace wine_bench
