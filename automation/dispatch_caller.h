// DispatchCaller: reaches automation objects late-bound. It creates one from a ProgID and
// calls a member by name with positional arguments. Every failure of a call comes back as
// one HRESULT, so that callers handle all of them in one place; nothing is thrown. It holds
// no data: where an object's code runs is the object's own fact, kept by its holder, so each
// call into an object runs as that object needs (ComponentCode).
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
  [[nodiscard]] OwnedDispatch CreateObject(OwnedBstr progId) const noexcept;

  // The two steps of CreateObject, for callers that report each: the CLSID the ProgID names,
  // and an object of that class. Any kind of server will do (kClassContext), and COM picks
  // one in its own order. Creation runs inside the frame, for an in-process server's factory
  // runs on this thread; so does the one question asked of the new object, whether it is a
  // standard proxy (FindWhereCodeRuns). The holder keeps the answer: where the object's code
  // runs, and so whether the calls into it get the frame. result is S_OK with an object, or
  // what the platform answered (S_FALSE included; a fault inside the factory or the question
  // as its failure HRESULT; E_POINTER for success without an object) with an empty holder.
  static constexpr DWORD kClassContext =
      CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;
  [[nodiscard]] HRESULT ResolveProgId(OwnedBstr progId, CLSID& clsid) const noexcept;
  [[nodiscard]] OwnedDispatch CreateInstance(const CLSID& clsid, HRESULT& result) const noexcept;

  // Calls memberName on target with args in the member's own parameter order (first
  // parameter first) and lets the member write its answer into result, which must be empty
  // (a holder's Receive()). The arguments are copied; the caller's values stay as they were.
  // S_OK when the call succeeded; otherwise the result of GetIDsOfNames or Invoke that wasn't
  // S_OK (S_FALSE included), unchanged, or the failure a fault inside the call became. After
  // a fault, result is left zeroed (VT_EMPTY): what the member had written of it is forgotten,
  // never released, for it may be half made. The calls run where target's code runs.
  [[nodiscard]] HRESULT InvokeByName(const OwnedDispatch& target, OwnedBstr memberName,
                                     VARIANT* result, WORD flags,
                                     std::initializer_list<const VARIANT*> args) const noexcept;

  // The two steps of InvokeByName, with the same rules: the member's DISPID, then the call.
  [[nodiscard]] HRESULT FindMember(const OwnedDispatch& target, OwnedBstr memberName,
                                   DISPID& member) const noexcept;
  [[nodiscard]] HRESULT InvokeMember(const OwnedDispatch& target, DISPID member, VARIANT* result,
                                     WORD flags,
                                     std::initializer_list<const VARIANT*> args) const noexcept;
};

}  // namespace tarvolin
