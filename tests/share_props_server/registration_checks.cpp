// Registration as the registry shows it: /RegServer for the current user beside the
// machine-wide registration, /UnregServer removing exactly what was written, and the ProgID
// no longer resolving once the machine-wide registration is gone.
#include <gtest/gtest.h>

#include <string>

#include "client_checks.h"
#include "dispatch_call.h"
#include "share_props_identity.h"
#include "error_text/error_text.h"

namespace share_props_test {
namespace {

using share_props::kClassIdText;
using share_props::kDescription;
using share_props::kProgId;

// Both paths are relative to a root, so the same checks serve HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER.
const std::wstring kClassKey = std::wstring(L"Software\\Classes\\CLSID\\") + kClassIdText;
const std::wstring kProgIdKey = std::wstring(L"Software\\Classes\\") + kProgId;

const char* RootName(HKEY root) { return root == HKEY_LOCAL_MACHINE ? "HKLM" : "HKCU"; }

// Any failure to open the key for reading counts as absent, not just a missing key.
bool KeyExists(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

// The key's default value (or another named value); empty when there is none.
std::wstring ReadValue(HKEY root, const std::wstring& path, const wchar_t* name = nullptr) {
  wchar_t data[1024];
  DWORD bytes = sizeof data;
  // RRF_RT_REG_SZ turns away values of other types, and RegGetValueW makes sure the string is
  // terminated. A value too long for the buffer also reads as empty.
  if (RegGetValueW(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, data, &bytes) !=
      ERROR_SUCCESS) {
    return std::wstring();
  }
  return data;
}

// Checks the five default values that make up a registration. A missing key reads as an empty
// string and so fails the comparison. Case is ignored, so a path may differ in letter case, but
// the quotes around the server path are required.
void ExpectRegistered(HKEY root, const std::wstring& serverPath, const std::string& when) {
  struct Expected {
    std::wstring key;
    std::wstring value;
  };
  const Expected expected[] = {
      {kProgIdKey, kDescription},
      {kProgIdKey + L"\\CLSID", kClassIdText},
      {kClassKey, kDescription},
      {kClassKey + L"\\LocalServer32", L"\"" + serverPath + L"\""},
      {kClassKey + L"\\ProgID", kProgId},
  };
  for (const Expected& e : expected) {
    const std::wstring actual = ReadValue(root, e.key);
    EXPECT_TRUE(CompareStringOrdinal(actual.c_str(), -1, e.value.c_str(), -1, TRUE) == CSTR_EQUAL)
        << when + ": " + RootName(root) + "\\" + Narrow(e.key) + " = " + Narrow(e.value) +
               ", found " + Narrow(actual);
  }
}

void ExpectUnregistered(HKEY root, const std::string& when) {
  // Looking at the two top keys is enough, as a subkey can't exist without its parent.
  for (const std::wstring& key : {kProgIdKey, kClassKey}) {
    EXPECT_TRUE(!KeyExists(root, key))
        << when + ": " + RootName(root) + "\\" + Narrow(key) + " is gone";
  }
}

}  // namespace

// Needs the machine-wide registration in place and none for the current user. It leaves both as it
// found them, so CheckMachineUnregistration can follow.
void CheckUserRegistration(const std::wstring& serverPath) {
  ExpectRegistered(HKEY_LOCAL_MACHINE, serverPath, "the machine-wide registration");
  ExpectUnregistered(HKEY_CURRENT_USER, "before /RegServer");

  EXPECT_TRUE(RunProgram(serverPath, L"/RegServer") == 0) << "/RegServer exits with 0";
  ExpectRegistered(HKEY_CURRENT_USER, serverPath, "after /RegServer");

  // A value someone else put in a key the server writes to outlives the unregistration,
  // and so does the key that holds it.
  HKEY classKey = nullptr;
  // On failure classKey stays null, and the next check reports it.
  RegOpenKeyExW(HKEY_CURRENT_USER, kClassKey.c_str(), 0, KEY_SET_VALUE, &classKey);
  const wchar_t foreign[] = L"kept";
  // The size is in bytes and includes the terminator: four letters and a NUL make 10 bytes.
  EXPECT_TRUE(classKey != nullptr && RegSetValueExW(classKey, L"Foreign", 0, REG_SZ,
                                                    reinterpret_cast<const BYTE*>(foreign),
                                                    sizeof foreign) == ERROR_SUCCESS)
      << "a foreign value is added";
  if (classKey != nullptr) {
    RegCloseKey(classKey);
  }

  EXPECT_TRUE(RunProgram(serverPath, L"/UnregServer") == 0) << "/UnregServer exits with 0";
  EXPECT_TRUE(!KeyExists(HKEY_CURRENT_USER, kProgIdKey)) << "/UnregServer removes the ProgID key";
  EXPECT_TRUE(!KeyExists(HKEY_CURRENT_USER, kClassKey + L"\\LocalServer32") &&
              !KeyExists(HKEY_CURRENT_USER, kClassKey + L"\\ProgID"))
      << "/UnregServer removes the class's subkeys";
  // An empty result alone would also fit a deleted key; the check of the foreign value after it
  // shows that the key is still there.
  EXPECT_TRUE(ReadValue(HKEY_CURRENT_USER, kClassKey).empty())
      << "/UnregServer removes the class key's description";
  EXPECT_TRUE(ReadValue(HKEY_CURRENT_USER, kClassKey, L"Foreign") == L"kept")
      << "/UnregServer leaves a value it didn't write, and its key";
  ExpectRegistered(HKEY_LOCAL_MACHINE, serverPath,
                   "the machine-wide registration after /UnregServer");

  // Takes the foreign value away along with its key. RegDeleteKeyW refuses a key that has subkeys,
  // so this relies on /UnregServer having removed them.
  RegDeleteKeyW(HKEY_CURRENT_USER, kClassKey.c_str());
  EXPECT_TRUE(RunProgram(serverPath, L"/UnregServer") == 0)
      << "/UnregServer with nothing registered exits with 0";
  ExpectUnregistered(HKEY_CURRENT_USER, "at the end");
}

// Has to come after the checks that create objects, since it removes the registration they resolve
// the ProgID through. A registration left under the current user would keep the ProgID resolving,
// because COM reads both roots as one merged view.
void CheckMachineUnregistration(const std::wstring& serverPath) {
  EXPECT_TRUE(RunProgram(serverPath, L"/UnregServer /Machine") == 0)
      << "/UnregServer /Machine exits with 0";
  ExpectUnregistered(HKEY_LOCAL_MACHINE, "after /UnregServer /Machine");
  CLSID classId;
  const HRESULT resolved = CLSIDFromProgID(kProgId, &classId);
  EXPECT_TRUE(resolved != S_OK) << "the ProgID no longer resolves: " +
                                       tarvolin::ErrorText(resolved);
  HRESULT created = S_OK;
  IDispatch* store = CreateStore(&created);
  EXPECT_TRUE(store == nullptr) << "creation by ProgID fails: " + tarvolin::ErrorText(created);
  // Reached only when the check above has failed; the release keeps that object from holding a
  // server open.
  if (store != nullptr) {
    store->Release();
  }
}

}  // namespace share_props_test
