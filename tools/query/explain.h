// Runs one lookup through the library's own lookup code (lookup/observed_lookup.h), on the
// calling thread, with an observer that records each step, and adds what the tool looks up
// itself: where the class is registered, and the thread's COM apartment. Windows only.
#pragma once

#include <string>

#include "platform_api.h"
#include "tools/query/explanation.h"

namespace tarvolin::query {

// Everything but dllAnswer, which the caller fills in from the module's own export.
Explanation ExplainLookup(const std::string& name, const VARIANT& defaultValue);

// The step's message for result: the platform's text (PlatformText), or words of our own where
// it has none, and for a success code other than S_OK, which the lookup doesn't take.
std::string SystemMessage(HRESULT result);

}  // namespace tarvolin::query
