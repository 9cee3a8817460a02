// DispatchCaller: reaches automation objects late-bound. It creates one from a ProgID and
// calls a member by name with positional arguments. Every failure of a call comes back as
// one HRESULT, so that callers handle all of them in one place; nothing is thrown.
#pragma once

#include <initializer_list>

#include "automation/owned_bstr.h"
#include "automation/owned_dispatch.h"
#include "platform_api.h"

namespace tarvolin {

class DispatchCaller {
 public:
  // The object's IDispatch holding one reference, or an empty holder when the ProgID is
  // unknown or creation fails in any way (a fault inside the factory included).
  [[nodiscard]] OwnedDispatch CreateObject(OwnedBstr progId) const noexcept;

  // Calls memberName on target with args in the member's own parameter order (first
  // parameter first) and lets the member write its answer into result, which must be empty
  // (a holder's Receive()). The arguments are copied; the caller's values stay as they were.
  // S_OK when the call succeeded; otherwise the result of GetIDsOfNames or Invoke that wasn't
  // S_OK (S_FALSE included), unchanged, or the failure a fault inside the call became.
  [[nodiscard]] HRESULT InvokeByName(IDispatch* target, OwnedBstr memberName, VARIANT* result,
                                     WORD flags,
                                     std::initializer_list<const VARIANT*> args) const noexcept;
};

}  // namespace tarvolin
