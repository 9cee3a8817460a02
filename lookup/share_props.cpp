#include "lookup/share_props.h"

namespace tarvolin {

HRESULT AskProperty(const DispatchCaller& caller, IDispatch* component, DWORD processId,
                    const char* name, OwnedVariant& answer) noexcept {
  // An earlier answer may be the component's object: its release can fault.
  const HRESULT released = answer.Clear();
  if (released != S_OK) {
    return released;
  }
  OwnedVariant nameArgument;
  nameArgument.AssignText(name);
  const OwnedVariant processArgument =
      OwnedVariant::FromInteger(static_cast<LONG>(processId), VT_I4);
  return caller.InvokeByName(component, OwnedBstr(kGetPropertyMember), answer.Receive(),
                             DISPATCH_METHOD, {&processArgument.Get(), &nameArgument.Get()});
}

}  // namespace tarvolin
