#include "lookup/log_status_override.h"

#include <cstring>

#include "lookup/share_props_names.h"

namespace tarvolin {

bool IsLogStatus(const char* name) noexcept { return lstrcmpA(name, "LogStatus") == 0; }

// Only a string with exactly the bytes of kPrivilegedSubId matches: no case folding, no trimming,
// no conversion from other types. The comparand is a constant, so no failed allocation can
// ever stand in for it.
bool IsPrivilegedSubId(const VARIANT& subId) noexcept {
  constexpr UINT kBytes = sizeof(kPrivilegedSubId) - sizeof(OLECHAR);
  return subId.vt == VT_BSTR && SysStringByteLen(subId.bstrVal) == kBytes &&
         std::memcmp(subId.bstrVal, kPrivilegedSubId, kBytes) == 0;
}

}  // namespace tarvolin
