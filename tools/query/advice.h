// The one plain line that ends an explanation whose lookup failed: what went wrong, in the
// host developer's words, and what to do about it. It is told from the steps alone, so it is
// portable and tested natively; the tool prints it after the steps ("fix: ...") and the JSON
// form carries it as "advice".
#pragma once

#include <cstdint>
#include <string>

#include "tools/query/explanation.h"

namespace tarvolin::query {

// The server's command that registers it for every user: what most of the advice asks for.
inline constexpr char kRegisterServerCommand[] = "ShareProps.exe /RegServer /Machine";

// "" when there is nothing to do: the lookup answered (the component's answer, the LogStatus
// rule, or the default for an empty answer) and the module answered the same.
std::string LookupAdvice(const Explanation& explanation);

// True for a failure that a structured exception became (an access violation, a C++ throw,
// RaiseException): their codes have the second-highest bit set, which no COM result has.
bool IsFaultCode(std::uint32_t code);

}  // namespace tarvolin::query
