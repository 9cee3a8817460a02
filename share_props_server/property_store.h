// PropertyStore: the properties the server holds, in memory, keyed by process ID and name.
// Names are compared exactly (case-sensitive, every UTF-16 unit counts), as the lookup DLL
// compares them. One store serves every client of the server process; it is used only on
// the server's single apartment thread, so it takes no lock.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "scoped_variant.h"

namespace share_props {

class PropertyStore {
 public:
  // Writes a copy of the stored value into *answer, which must hold nothing the caller
  // still owns; VT_EMPTY when the process has no such property. Fails only when the copy
  // does (e.g. E_OUTOFMEMORY), leaving *answer VT_EMPTY.
  HRESULT Get(DWORD processId, const std::wstring& name, VARIANT* answer) const;

  // Stores value, which the caller has already made a plain, storable copy. VT_EMPTY removes
  // the property, as a missing property reads VT_EMPTY anyway. Throws std::bad_alloc before
  // changing anything when a new entry can't be made.
  void Set(DWORD processId, std::wstring name, ScopedVariant value);

  // Removes every property of the process.
  void Clear(DWORD processId);

 private:
  using Key = std::pair<DWORD, std::wstring>;
  std::map<Key, ScopedVariant> properties_;
};

}  // namespace share_props
