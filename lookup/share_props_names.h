// The names by which the library reaches the ShareProps component: its ProgID and the one
// member it calls. Tests, benchmarks and tools that stand in for it or ask it use these too.
#pragma once

#include "platform_api.h"

namespace tarvolin {

inline constexpr const OLECHAR* kSharePropsProgId = WIDE("Vornalix.ShareProps");
inline constexpr const OLECHAR* kGetPropertyMember = WIDE("GetProperty");

}  // namespace tarvolin
