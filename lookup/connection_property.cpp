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

// Everything that may fail; the caller turns any failure into the default.
void LookUp(const char* name, const VARIANT& defaultValue, OwnedVariant& result) {
  const DWORD processId = GetCurrentProcessId();
  const DispatchCaller caller;
  OwnedDispatch component(caller.CreateObject(OwnedBstr(kSharePropsProgId)));
  if (!component) {
    throw REGDB_E_CLASSNOTREG;
  }
  if (IsLogStatus(name) && ApplyLogStatusOverride(caller, component, processId, result)) {
    return;
  }
  AskProperty(caller, component.Get(), processId, name, result);
  component.Release();
  if (IsNullInterface(result.Get())) {
    throw E_POINTER;
  }
  if (result.Get().vt == VT_EMPTY) {
    result.CopyFrom(defaultValue);
  }
}

}  // namespace
}  // namespace tarvolin

extern "C" VARIANT WINAPIV GetConnectionProperty(const char* name, VARIANT defaultValue) noexcept {
  tarvolin::OwnedVariant result;
  try {
    tarvolin::LookUp(name, defaultValue, result);
  } catch (...) {
    result.CopyFrom(defaultValue);
  }
  return result.HandOver();
}
