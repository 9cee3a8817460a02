#include "lookup/connection_property.h"

#include "automation/dispatch_caller.h"
#include "automation/owned_dispatch.h"
#include "automation/owned_variant.h"
#include "lookup/log_status_override.h"
#include "lookup/share_props.h"

namespace tarvolin {
namespace {

bool IsNullInterface(const VARIANT& answer) noexcept {
  return (answer.vt == VT_DISPATCH && answer.pdispVal == nullptr) ||
         (answer.vt == VT_UNKNOWN && answer.punkVal == nullptr);
}

// Everything that may fail. False when the lookup failed without anything raised (no
// component, or a null interface for an answer); the caller then answers the default just as
// for a raised failure. Not raising where nothing needs to unwind keeps those paths as cheap
// as the calls they made: a throw costs far more than the whole lookup.
bool LookUp(const char* name, const VARIANT& defaultValue, OwnedVariant& result) {
  const DWORD processId = GetCurrentProcessId();
  const DispatchCaller caller;
  OwnedDispatch component(caller.CreateObject(OwnedBstr(kSharePropsProgId)));
  if (!component) {
    return false;
  }
  if (IsLogStatus(name) && ApplyLogStatusOverride(caller, component, processId, result)) {
    return true;
  }
  AskProperty(caller, component.Get(), processId, name, result);
  component.Release();
  if (IsNullInterface(result.Get())) {
    return false;
  }
  if (result.Get().vt == VT_EMPTY) {
    result.CopyFrom(defaultValue);
  }
  return true;
}

}  // namespace
}  // namespace tarvolin

extern "C" VARIANT WINAPIV GetConnectionProperty(const char* name, VARIANT defaultValue) noexcept {
  tarvolin::OwnedVariant result;
  bool answered = false;
  try {
    answered = tarvolin::LookUp(name, defaultValue, result);
  } catch (...) {
    // Every failure, of any kind, ends here: in the default below.
  }
  if (!answered) {
    result.CopyFrom(defaultValue);
  }
  return result.HandOver();
}
