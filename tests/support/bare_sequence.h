// What asking ShareProps for one property costs at the least: the calls that the contract
// can't do without, hand-written with no holders, no exceptions and no fault containment.
// Benchmarks set the library against it, and the allocation tests count it. Written only
// against platform_api.h, so it builds natively and for Windows alike.
#pragma once

#include "platform_api.h"

namespace bare {

// The same answer that GetConnectionProperty gives for name, as cheaply as the calls allow:
// CLSIDFromProgID, CoCreateInstance, GetIDsOfNames, Invoke with (process ID, name as a BSTR),
// Release, and VariantCopy of the default when there is no answer. For "LogStatus", first the
// SubID call and the comparison with the deciding SubID as the LogStatus table states it
// (lookup_test::kDecidingSubId), not as the library does. The caller owns the result.
VARIANT LookUp(const char* name, const VARIANT& defaultValue);

}  // namespace bare
