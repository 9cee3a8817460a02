// The steps of one lookup, as the lookup reports them to an observer. The module passes
// NoObserver, whose members are empty and inline, so its lookup compiles to the same code as
// one that reports nothing; tarvolin-query passes one that records each step to explain it.
// An observer only watches: it must not throw, and it can't change what the lookup does.
#pragma once

#include "automation/contained_call.h"
#include "platform_api.h"

namespace tarvolin {

// What a release that the lookup checks was releasing.
enum class ReleasedObject {
  kEarlierAnswer,  // the SubID answer, before the property is asked
  kComponent,      // the component, once its answer is in
};

struct NoObserver {
  void ProgIdResolved(const OLECHAR* /*progId*/, HRESULT /*result*/,
                      const CLSID& /*clsid*/) noexcept {}
  // where: what the new object said of itself (see FindWhereCodeRuns); kInThisProcess when
  // creation failed.
  void Created(const CLSID& /*clsid*/, DWORD /*classContext*/, HRESULT /*result*/,
               ComponentCode /*where*/) noexcept {}
  void MemberFound(const OLECHAR* /*member*/, HRESULT /*result*/, DISPID /*member*/) noexcept {}
  void Called(DWORD /*processId*/, const char* /*name*/, HRESULT /*result*/,
              const VARIANT& /*answer*/) noexcept {}
  void LogStatusRule(const VARIANT& /*subId*/, bool /*decided*/) noexcept {}
  void Released(ReleasedObject /*what*/, HRESULT /*result*/) noexcept {}
  // The answer was a null interface pointer, which counts as a failure.
  void NullInterfaceAnswer() noexcept {}
  // The answer was VT_EMPTY: the default stands in for it.
  void EmptyAnswer() noexcept {}
};

}  // namespace tarvolin
