#include "property_store.h"

namespace share_props {

HRESULT PropertyStore::Get(DWORD processId, const std::wstring& name, VARIANT* answer) const {
  VariantInit(answer);
  const auto found = properties_.find(Key(processId, name));
  if (found == properties_.end()) {
    return S_OK;
  }
  // The header's prototype lacks const; the source is only read.
  const HRESULT copied = VariantCopy(answer, const_cast<VARIANT*>(&found->second.Get()));
  if (FAILED(copied)) {
    VariantInit(answer);
  }
  return copied;
}

void PropertyStore::Set(DWORD processId, std::wstring name, ScopedVariant value) {
  Key key(processId, std::move(name));
  if (value.Type() == VT_EMPTY) {
    properties_.erase(key);
    return;
  }
  properties_.insert_or_assign(std::move(key), std::move(value));
}

void PropertyStore::Clear(DWORD processId) {
  // Keys sort by process ID first, so one process's properties lie side by side, starting
  // at the empty name.
  const auto first = properties_.lower_bound(Key(processId, std::wstring()));
  auto last = first;
  while (last != properties_.end() && last->first.first == processId) {
    ++last;
  }
  properties_.erase(first, last);
}

}  // namespace share_props
