// The names by which the library reaches the ShareProps component: its ProgID and the one
// member it calls; and the SubID value of the LogStatus rule. Tests, benchmarks and tools that
// stand in for it, ask it or show what it does use these too.
#pragma once

#include "platform_api.h"

namespace tarvolin {

inline constexpr const OLECHAR* kSharePropsProgId = WIDE("Vornalix.ShareProps");
inline constexpr const OLECHAR* kGetPropertyMember = WIDE("GetProperty");

// "LogStatus" is answered with 1, unasked, in a process whose "SubID" is exactly this string.
// Written once: kPrivilegedSubId for the comparison, kPrivilegedSubIdText for messages.
#define TARVOLIN_PRIVILEGED_SUB_ID "super"
inline constexpr OLECHAR kPrivilegedSubId[] = WIDE(TARVOLIN_PRIVILEGED_SUB_ID);
inline constexpr char kPrivilegedSubIdText[] = TARVOLIN_PRIVILEGED_SUB_ID;
#undef TARVOLIN_PRIVILEGED_SUB_ID

}  // namespace tarvolin
