// How the library speaks to the ShareProps component: which object, which member, and the
// order of its parameters.
#pragma once

#include "automation/dispatch_caller.h"
#include "automation/owned_dispatch.h"
#include "automation/owned_variant.h"
#include "lookup/lookup_observer.h"
#include "lookup/share_props_names.h"
#include "platform_api.h"

namespace tarvolin {

// Asks GetProperty(processId, name) and leaves the component's answer in answer, after
// releasing what answer held. S_OK, or the failure of that release or of the call. Each step
// is reported to observer.
template <class Observer>
[[nodiscard]] HRESULT AskProperty(const DispatchCaller& caller, const OwnedDispatch& component,
                                  DWORD processId, const char* name, OwnedVariant& answer,
                                  Observer& observer) noexcept {
  // An earlier answer may be the component's object: its release can fault.
  const HRESULT released = answer.Clear(component.Code());
  if (released != S_OK) {
    observer.Released(ReleasedObject::kEarlierAnswer, released);
    return released;
  }
  OwnedVariant nameArgument;
  nameArgument.AssignText(name);
  const OwnedVariant processArgument =
      OwnedVariant::FromInteger(static_cast<LONG>(processId), VT_I4);
  DISPID member = DISPID_UNKNOWN;
  const HRESULT found = caller.FindMember(component, OwnedBstr(kGetPropertyMember), member);
  observer.MemberFound(kGetPropertyMember, found, member);
  if (found != S_OK) {
    return found;
  }
  const HRESULT called =
      caller.InvokeMember(component, member, answer.Receive(component.Code()), DISPATCH_METHOD,
                          {&processArgument.Get(), &nameArgument.Get()});
  observer.Called(processId, name, called, answer.Get());
  return called;
}

}  // namespace tarvolin
