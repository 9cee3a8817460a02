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

// Everything that may fail. False when the lookup failed in any way: the caller then answers
// the default. Failures travel as values, never as C++ exceptions: a module that throws can
// take its host down (its unwinder may not be the one that registered its frames).
bool LookUp(const char* name, const VARIANT& defaultValue, OwnedVariant& result) noexcept {
  const DWORD processId = GetCurrentProcessId();
  const DispatchCaller caller;
  OwnedDispatch component = caller.CreateObject(OwnedBstr(kSharePropsProgId));
  if (!component) {
    return false;
  }
  if (IsLogStatus(name)) {
    switch (ApplyLogStatusOverride(caller, component, processId, result)) {
      case OverrideOutcome::kDecided:
        return true;
      case OverrideOutcome::kFailed:
        return false;
      case OverrideOutcome::kNotDecided:
        break;
    }
  }
  if (AskProperty(caller, component.Get(), processId, name, result) != S_OK) {
    return false;
  }
  if (component.Release() != S_OK || IsNullInterface(result.Get())) {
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
  // Every failure, of any kind, ends here: in a copy of the default, which also releases
  // whatever the failed lookup left in the result.
  if (!tarvolin::LookUp(name, defaultValue, result)) {
    result.CopyFrom(defaultValue);
  }
  return result.HandOver();
}
