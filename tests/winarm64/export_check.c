// The export and its calling convention, seen by a real ARM64 host with no C runtime: it loads
// Tarvolin.DLL by LoadLibraryW, finds its exports by name and by ordinal, checks that the
// loader set its stack cookie (the checks of host_test.cpp's HostModuleTest), and calls
// GetConnectionProperty with no ShareProps registered, so that each call must answer a deep
// copy of the default: once as the compiler calls it, once from assembly that puts the result's
// address in x8 itself and checks the callee-saved registers (marked_call_aarch64.S).
#include <windows.h>
#include <oleauto.h>

#include "host_support.h"
#include "marked_call.h"
#include "tests/wine/host/module_checks.h"

// The module's export table: DllMain @1, GetConnectionProperty @2 (MODULE_LOOKUP_ORDINAL).
enum { kDllMainOrdinal = 1 };

static const WCHAR kFallbackText[] = L"fallback text";

static void CheckIntegerDefault(GetConnectionPropertyFunction lookup) {
  VARIANT fallback;
  fallback.vt = VT_I4;
  fallback.lVal = 5;
  VARIANT value = lookup("Region", fallback);
  Check(value.vt == VT_I4 && value.lVal == 5, "integer default", "VT_I4 5 comes back VT_I4 5");
  Check(fallback.vt == VT_I4 && fallback.lVal == 5, "integer default", "the caller's is untouched");
  VariantClear(&value);
}

// The result must be a BSTR of its own: the same characters at another address.
static void CheckTextCopy(const char* label, const VARIANT* value, BSTR original) {
  Check(value->vt == VT_BSTR, label, "the result is VT_BSTR");
  Check(value->vt == VT_BSTR && value->bstrVal != original, label, "a different BSTR");
  Check(value->vt == VT_BSTR && IsText(value->bstrVal, kFallbackText), label,
        "with the default's characters");
}

static void CheckTextDefault(GetConnectionPropertyFunction lookup) {
  VARIANT fallback;
  fallback.vt = VT_BSTR;
  fallback.bstrVal = SysAllocString(kFallbackText);
  BSTR original = fallback.bstrVal;
  VARIANT value = lookup("Region", fallback);
  CheckTextCopy("text default", &value, original);
  Check(fallback.vt == VT_BSTR && fallback.bstrVal == original &&
            IsText(fallback.bstrVal, kFallbackText),
        "text default", "the caller's is untouched");
  VariantClear(&value);

  // The same call from assembly: x8 set by hand, the registers marked.
  VARIANT copy = fallback;
  VARIANT marked;
  marked.vt = VT_ERROR;
  unsigned changed = CallLookupMarked(lookup, "Region", &copy, &marked);
  CheckTextCopy("text default, result through x8", &marked, original);
  CheckRegistersKept("text default, result through x8", changed);
  Check(IsText(fallback.bstrVal, kFallbackText), "text default, result through x8",
        "the caller's is untouched");
  VariantClear(&marked);
  VariantClear(&fallback);
}

static void CheckModule(void) {
  HMODULE module = LoadLibraryW(L"Tarvolin.DLL");
  Check(module != NULL, "module", "Tarvolin.DLL loads");
  if (module == NULL) {
    return;
  }
  // The checks of the other lanes' HostModuleTest (tests/wine/host/module_checks.h).
  const char* failure = CheckEntryAtOrdinalTwoIsTheEntryByName(module);
  Check(failure == NULL, "exports",
        failure != NULL ? failure : "ordinal 2 is GetConnectionProperty");
  failure = CheckLoaderGaveTheStackCookieAValue(module);
  Check(failure == NULL, "stack cookie",
        failure != NULL ? failure : "the loader gave it a value of its own");
  FARPROC by_name = GetProcAddress(module, "GetConnectionProperty");
  FARPROC by_ordinal = GetProcAddress(module, MAKEINTRESOURCEA(MODULE_LOOKUP_ORDINAL));
  FARPROC entry_by_name = GetProcAddress(module, "DllMain");
  FARPROC entry_by_ordinal = GetProcAddress(module, MAKEINTRESOURCEA(kDllMainOrdinal));
  Check(entry_by_ordinal != NULL && entry_by_ordinal == entry_by_name, "exports",
        "ordinal 1 is DllMain");
  Check(entry_by_ordinal != by_ordinal, "exports", "the two ordinals are two functions");
  if (by_name == NULL) {
    return;
  }
  GetConnectionPropertyFunction lookup = (GetConnectionPropertyFunction)(void*)by_name;
  CheckIntegerDefault(lookup);
  CheckTextDefault(lookup);
}

void WINAPI ExportCheckMain(void) {
  Check(SUCCEEDED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED)), "host", "COM is initialised");
  CheckModule();
  CoUninitialize();
  EndHost("export_check");
}
