// One line for a VARIANT: the type tag and the value, e.g. VT_BSTR "eu-west", VT_I4 1,
// VT_EMPTY, VT_ERROR 0x80020008, VT_DISPATCH (object), VT_ARRAY|VT_DISPATCH (2 elements). The
// query tool prints it, and tests and benchmarks compare and report answers in it.
#pragma once

#include <string>

#include "platform_api.h"

namespace tarvolin::query {

std::string DescribeVariant(const VARIANT& value);

// UTF-8 for a BSTR (a null BSTR is empty); unpaired surrogates become U+FFFD.
std::string ToUtf8(BSTR text);

}  // namespace tarvolin::query
