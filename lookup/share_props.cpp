#include "lookup/share_props.h"

namespace tarvolin {

void AskProperty(const DispatchCaller& caller, IDispatch* component, DWORD processId,
                 const char* name, OwnedVariant& answer) {
  OwnedVariant nameArgument;
  nameArgument.AssignText(name);
  const OwnedVariant processArgument =
      OwnedVariant::FromInteger(static_cast<LONG>(processId), VT_I4);
  caller.InvokeByName(component, OwnedBstr(kGetPropertyMember), answer.Receive(), DISPATCH_METHOD,
                      {&processArgument.Get(), &nameArgument.Get()});
}

}  // namespace tarvolin
