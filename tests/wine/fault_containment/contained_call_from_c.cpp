// CallContained for the shared cases (contained_call_cases.h), which C includes too.
#include "automation/contained_call.h"
#include "tests/wine/fault_containment/contained_call_cases.h"

// Lets C code run a callback through the C++ CallContained by way of unmangled names, handing back
// its HRESULT.
extern "C" HRESULT CallContainedFromC(HRESULT (*call)(void* context), void* context) {
  return tarvolin::CallContained(call, context);
}

extern "C" HRESULT CallContainedReportingFaultFromC(HRESULT (*call)(void* context), void* context,
                                                    int* faulted) {
  // CallContained reports through a bool, the caller reads an int; faulted is written on every
  // return, so it can't be null.
  bool stopped = false;
  const HRESULT result = tarvolin::CallContained(call, context, &stopped);
  *faulted = stopped ? 1 : 0;
  return result;
}
