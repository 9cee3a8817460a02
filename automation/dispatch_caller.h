// DispatchCaller: reaches automation objects late-bound. It creates one from a ProgID and
// calls a member by name with positional arguments, turning every platform failure of a
// call into one raised HRESULT so that callers handle all of them in one place.
#pragma once

#include <initializer_list>

#include "automation/owned_bstr.h"
#include "platform_api.h"

namespace tarvolin {

class DispatchCaller {
 public:
  // The object's IDispatch holding one reference for the caller, or null when the ProgID
  // is unknown or creation fails in any way (a fault inside the factory included).
  IDispatch* CreateObject(OwnedBstr progId) const;

  // Calls memberName on target with args in the member's own parameter order (first
  // parameter first) and writes the answer into result, clearing it first. The arguments
  // are copied; the caller's values stay as they were. Returns true; any result of
  // GetIDsOfNames or Invoke other than S_OK is thrown as the bare HRESULT.
  bool InvokeByName(IDispatch* target, OwnedBstr memberName, VARIANT* result, WORD flags,
                    std::initializer_list<const VARIANT*> args) const;
};

}  // namespace tarvolin
