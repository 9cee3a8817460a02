// The lookup against a real in-process ShareProps component under Wine arm64
// (share_props_arm64.c), one row per way the component can end its call: the answer, the
// default, and each kind of fault the frame around the call must contain. After every row the
// host must be alive, its callee-saved registers and FPCR as it had them, and its next lookup
// answered.
#include <windows.h>
#include <oleauto.h>

#include "host_support.h"
#include "marked_call.h"
#include "share_props_behaviour.h"

typedef enum { kAnswered, kDefaulted } Outcome;

typedef struct {
  const char* label;
  const char* behaviour;
  Outcome expected;
} LookupCase;

static const LookupCase kCases[] = {
    {"answer", ARM64_ANSWER, kAnswered},
    {"empty answer", ARM64_EMPTY, kDefaulted},
    {"access violation in Invoke", ARM64_ACCESS_VIOLATION, kDefaulted},
    {"RaiseException in Invoke", ARM64_RAISE, kDefaulted},
    {"C++ exception code 0xE06D7363 in Invoke", ARM64_CXX_RAISE, kDefaulted},
    {"fault after changing FPCR in Invoke", ARM64_FPCR_FAULT, kDefaulted},
    {"fault in the last Release", ARM64_RELEASE_FAULT, kDefaulted},
};

// The host's own FPCR while it looks up: rounding towards +infinity (RMode 0b01), which is
// neither the default nor what the component sets.
static const unsigned long long kHostFpcr = 1ull << 22;
static const LONG kDefault = 5;

static unsigned long long ReadFpcr(void) {
  unsigned long long fpcr;
  __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
  return fpcr;
}

static void WriteFpcr(unsigned long long fpcr) { __asm__ volatile("msr fpcr, %0" : : "r"(fpcr)); }

static BOOL IsDefault(const VARIANT* value) {
  return value->vt == VT_I4 && value->lVal == kDefault;
}

static BOOL IsAnswer(const VARIANT* value) {
  return value->vt == VT_BSTR && IsText(value->bstrVal, ARM64_REGION);
}

static void SayValue(const VARIANT* value) {
  Say("        got vt ");
  SayHex(value->vt);
  if (value->vt == VT_I4) {
    Say(", lVal ");
    SayHex((unsigned long long)(ULONG)value->lVal);
  }
  Say("\n");
}

static void RunCase(GetConnectionPropertyFunction lookup, const LookupCase* row) {
  SetEnvironmentVariableA(ARM64_SHARE_PROPS_BEHAVIOUR, row->behaviour);
  VARIANT fallback;
  fallback.vt = VT_I4;
  fallback.lVal = kDefault;
  VARIANT value;
  value.vt = VT_ERROR;

  const unsigned long long hostFpcr = ReadFpcr();
  WriteFpcr(kHostFpcr);
  unsigned changed = CallLookupMarked(lookup, "Region", &fallback, &value);
  const unsigned long long fpcrAfter = ReadFpcr();
  WriteFpcr(hostFpcr);

  if (row->expected == kAnswered) {
    Check(IsAnswer(&value), row->label, "the component's answer");
  } else {
    Check(IsDefault(&value), row->label, "the default, VT_I4 5");
  }
  if (!(row->expected == kAnswered ? IsAnswer(&value) : IsDefault(&value))) {
    SayValue(&value);
  }
  VariantClear(&value);
  CheckRegistersKept(row->label, changed);
  Check(fpcrAfter == kHostFpcr, row->label, "FPCR is the host's again");
  if (fpcrAfter != kHostFpcr) {
    Say("        FPCR after the lookup: ");
    SayHex(fpcrAfter);
    Say("\n");
  }

  // The host goes on: its next lookup is answered.
  SetEnvironmentVariableA(ARM64_SHARE_PROPS_BEHAVIOUR, ARM64_ANSWER);
  fallback.vt = VT_I4;
  fallback.lVal = kDefault;
  VARIANT next = lookup("Region", fallback);
  Check(IsAnswer(&next), row->label, "the next lookup is answered");
  VariantClear(&next);
}

void WINAPI ContainedLookupMain(void) {
  Check(SUCCEEDED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED)), "host", "COM is initialised");
  HMODULE module = LoadLibraryW(L"Tarvolin.DLL");
  FARPROC lookup = module != NULL ? GetProcAddress(module, "GetConnectionProperty") : NULL;
  Check(lookup != NULL, "host", "Tarvolin.DLL loads and exports GetConnectionProperty");
  if (lookup != NULL) {
    for (unsigned i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
      RunCase((GetConnectionPropertyFunction)(void*)lookup, &kCases[i]);
    }
  }
  CoUninitialize();
  EndHost("contained_lookup");
}
