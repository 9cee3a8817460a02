// DispatchCaller: reaches automation objects late-bound. It creates one from a ProgID and
// calls a member by name with positional arguments. Every failure of a call comes back as
// one HRESULT, so that callers handle all of them in one place; nothing is thrown.
#pragma once

#include <initializer_list>

#include "automation/contained_call.h"
#include "automation/owned_bstr.h"
#include "automation/owned_dispatch.h"
#include "platform_api.h"

namespace tarvolin {

class DispatchCaller {
 public:
  // The object's IDispatch holding one reference, or an empty holder when the ProgID is
  // unknown or creation fails in any way (a fault inside the factory included).
  [[nodiscard]] OwnedDispatch CreateObject(OwnedBstr progId) noexcept;

  // The two steps of CreateObject, for callers that report each: the CLSID the ProgID names,
  // and an object of that class. Any kind of server will do, tried in COM's own order: an
  // in-process server first (kInProcessContext), inside the frame, for its code runs on this
  // thread; only when the class has none (REGDB_E_CLASSNOTREG), a handler or a local server
  // (kOutOfProcessContext), without the frame (ComponentCode says why). result is S_OK with
  // an object, or what the platform answered (S_FALSE included; a fault inside the factory as
  // its failure HRESULT; E_POINTER for success without an object) with an empty holder.
  // CreatedWith() then names the class context of the attempt that decided, and the caller's
  // calls from then on run where the object's code runs.
  static constexpr DWORD kInProcessContext = CLSCTX_INPROC_SERVER;
  static constexpr DWORD kOutOfProcessContext = CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;
  [[nodiscard]] HRESULT ResolveProgId(OwnedBstr progId, CLSID& clsid) const noexcept;
  [[nodiscard]] OwnedDispatch CreateInstance(const CLSID& clsid, HRESULT& result) noexcept;
  DWORD CreatedWith() const noexcept { return createdWith_; }
  // Where the code of the objects this caller calls runs: in this process until CreateInstance
  // found a server in another.
  ComponentCode Code() const noexcept {
    return createdWith_ == kOutOfProcessContext ? ComponentCode::kInAnotherProcess
                                                : ComponentCode::kInThisProcess;
  }

  // Calls memberName on target with args in the member's own parameter order (first
  // parameter first) and lets the member write its answer into result, which must be empty
  // (a holder's Receive()). The arguments are copied; the caller's values stay as they were.
  // S_OK when the call succeeded; otherwise the result of GetIDsOfNames or Invoke that wasn't
  // S_OK (S_FALSE included), unchanged, or the failure a fault inside the call became. After
  // a fault, result is left zeroed (VT_EMPTY): what the member had written of it is forgotten,
  // never released, for it may be half made.
  [[nodiscard]] HRESULT InvokeByName(IDispatch* target, OwnedBstr memberName, VARIANT* result,
                                     WORD flags,
                                     std::initializer_list<const VARIANT*> args) const noexcept;

  // The two steps of InvokeByName, with the same rules: the member's DISPID, then the call.
  [[nodiscard]] HRESULT FindMember(IDispatch* target, OwnedBstr memberName,
                                   DISPID& member) const noexcept;
  [[nodiscard]] HRESULT InvokeMember(IDispatch* target, DISPID member, VARIANT* result, WORD flags,
                                     std::initializer_list<const VARIANT*> args) const noexcept;

 private:
  DWORD createdWith_ = 0;  // no creation yet
};

}  // namespace tarvolin
