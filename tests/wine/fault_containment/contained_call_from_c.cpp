// CallContained for the shared cases (contained_call_cases.h), which C includes too.
#include "automation/contained_call.h"
#include "tests/wine/fault_containment/contained_call_cases.h"

extern "C" HRESULT CallContainedFromC(HRESULT (*call)(void* context), void* context) {
  return tarvolin::CallContained(call, context);
}
