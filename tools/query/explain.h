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

// The platform's message text for result, on one line, in UTF-8 (FormatMessageW, from the
// system). A success code other than S_OK gets words of our own: the lookup takes only S_OK.
std::string SystemMessage(HRESULT result);

}  // namespace tarvolin::query
