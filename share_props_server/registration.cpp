/*
 * Writes and removes the registry entries that let COM start the server, from one list that both
 * directions share. ValuesToWrite builds the list, RootOf picks the hive for the scope, and each
 * entry is the default value of one key below Software\Classes. RegisterServer walks the list
 * forwards and undoes it at the first failure. UnregisterServer walks it backwards through
 * RemoveValues, so a key's children are gone before the key itself is looked at.
 */
#include "registration.h"

#include <vector>

#include "share_props_identity.h"

namespace share_props {
namespace {

struct RegistryValue {
  std::wstring key;   // below Software\Classes
  std::wstring data;  // the key's default value
};

// Parents before children: written in this order, removed in the reverse one.
std::vector<RegistryValue> ValuesToWrite(const std::wstring& serverPath) {
  const std::wstring classKey = std::wstring(L"CLSID\\") + kClassIdText;
  return {
      {kProgId, kDescription},
      {std::wstring(kProgId) + L"\\CLSID", kClassIdText},
      {classKey, kDescription},
      {classKey + L"\\LocalServer32", L"\"" + serverPath + L"\""},
      {classKey + L"\\ProgID", kProgId},
  };
}

HKEY RootOf(RegistryScope scope) {
  return scope == RegistryScope::kMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

std::wstring FullPath(const std::wstring& key) { return L"Software\\Classes\\" + key; }

LSTATUS WriteValue(HKEY root, const RegistryValue& value) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(root, FullPath(value.key).c_str(), 0, nullptr,
                                   REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) {
    return status;
  }
  // REG_SZ data is counted in bytes and includes the terminating null: a text of 10 characters
  // gives (10 + 1) * 2 = 22.
  const DWORD bytes = static_cast<DWORD>((value.data.size() + 1) * sizeof(wchar_t));
  status = RegSetValueExW(key, nullptr, 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(value.data.c_str()), bytes);
  RegCloseKey(key);
  return status;
}

// Removes the key's default value, then the key itself if nothing else is left in it.
LSTATUS RemoveValue(HKEY root, const RegistryValue& value) {
  const std::wstring path = FullPath(value.key);
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExW(root, path.c_str(), 0, KEY_SET_VALUE | KEY_QUERY_VALUE, &key);
  if (status == ERROR_FILE_NOT_FOUND) {
    return ERROR_SUCCESS;
  }
  if (status != ERROR_SUCCESS) {
    return status;
  }
  // A key without a default value counts as done, so a removal that stopped halfway can be run
  // again.
  status = RegDeleteValueW(key, nullptr);
  if (status == ERROR_FILE_NOT_FOUND) {
    status = ERROR_SUCCESS;
  }
  DWORD subkeys = 0;
  DWORD values = 0;
  // Counted after the default value is gone, so anything found here is something else's and keeps
  // the key in place.
  const LSTATUS queried = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr,
                                           nullptr, &values, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) {
    return status;
  }
  if (queried != ERROR_SUCCESS) {
    return queried;
  }
  if (subkeys == 0 && values == 0) {
    status = RegDeleteKeyW(root, path.c_str());
  }
  return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

// Carries on past a failure so that one stubborn key doesn't keep the others registered, and
// answers the first error met.
LSTATUS RemoveValues(HKEY root, const std::vector<RegistryValue>& values) {
  LSTATUS firstFailure = ERROR_SUCCESS;
  for (auto value = values.rbegin(); value != values.rend(); ++value) {
    const LSTATUS status = RemoveValue(root, *value);
    if (firstFailure == ERROR_SUCCESS) {
      firstFailure = status;
    }
  }
  return firstFailure;
}

}  // namespace

LSTATUS RegisterServer(RegistryScope scope, const std::wstring& serverPath) {
  const HKEY root = RootOf(scope);
  const std::vector<RegistryValue> values = ValuesToWrite(serverPath);
  for (const RegistryValue& value : values) {
    const LSTATUS status = WriteValue(root, value);
    if (status != ERROR_SUCCESS) {
      // The whole list is passed, though later entries may not be written yet: a missing key
      // counts as removed. The outcome of the removal is dropped, so the caller gets the error
      // that stopped the writing.
      RemoveValues(root, values);
      return status;
    }
  }
  return ERROR_SUCCESS;
}

LSTATUS UnregisterServer(RegistryScope scope) {
  // The path plays no part in removal: a registration made by another copy of the server
  // is removed as well.
  return RemoveValues(RootOf(scope), ValuesToWrite(std::wstring()));
}

}  // namespace share_props
