// The activation rows the other lanes' host test runs (tests/wine/host/activation_rows.h),
// through the real ARM64 Tarvolin.DLL against the lane's component (share_props_arm64.c):
// creation refused, the ProgID out of the registry, a thread without COM. Each row checks what
// the host gets and, through the component's tally, how far COM got into its DLL.
#include <windows.h>
#include <oleauto.h>

#include "host_support.h"
#include "share_props_behaviour.h"
#include "tests/lookup/answer_rows.h"
#include "tests/wine/host/activation_rows.h"

typedef VARIANT(__cdecl* GetConnectionPropertyFunction)(const char* name, VARIANT defaultValue);

static const WCHAR kProgId[] = L"Vornalix.ShareProps";
static const WCHAR kProgIdKey[] = L"Software\\Classes\\Vornalix.ShareProps";
// The component's class, as tests/winarm64/CMakeLists.txt registers it.
static const WCHAR kComponentClsid[] = L"{acb15f76-5474-43f6-8028-8da22a965afe}";

static GetConnectionPropertyFunction lookup;

// The answer as the rows write it: they expect integers; anything else shows its type.
static void Describe(const VARIANT* value, char* out) {
  static const char kInteger[] = "VT_I4 ";
  int at = 0;
  if (value->vt != VT_I4) {
    const char* other = value->vt == VT_BSTR ? "VT_BSTR (an answer)" : "VT (another type)";
    for (; other[at] != '\0'; ++at) {
      out[at] = other[at];
    }
    out[at] = '\0';
    return;
  }
  for (; kInteger[at] != '\0'; ++at) {
    out[at] = kInteger[at];
  }
  unsigned long magnitude =
      value->lVal < 0 ? 0ul - (unsigned long)value->lVal : (unsigned long)value->lVal;
  char digits[12];
  int count = 0;
  do {
    digits[count++] = (char)('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value->lVal < 0) {
    out[at++] = '-';
  }
  while (count > 0) {
    out[at++] = digits[--count];
  }
  out[at] = '\0';
}

static BOOL SameText(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// The host's lookup with the rows' default, described; the answer is cleared.
static void Ask(char* described) {
  VARIANT fallback;
  fallback.vt = VT_I4;
  fallback.lVal = ACTIVATION_DEFAULT;
  VARIANT answer = lookup(ACTIVATION_PROPERTY, fallback);
  Describe(&answer, described);
  VariantClear(&answer);
}

typedef struct {
  const char* apartment;  // CheckThreadIsInNoApartment's verdict
  char* described;
} ThreadAsked;

static DWORD WINAPI AskWithoutCom(void* context) {
  ThreadAsked* asked = context;
  asked->apartment = CheckThreadIsInNoApartment();
  Ask(asked->described);
  return 0;
}

// The component refuses creation as the answer table's row that refuses it says.
static BOOL ChooseRefusal(void) {
  for (unsigned i = 0; i < sizeof kAnswerRows / sizeof kAnswerRows[0]; ++i) {
    if (kAnswerRows[i].creationFailure == ACTIVATION_REFUSAL) {
      char behaviour[32] = ARM64_ANSWER_ROW;
      int at = sizeof ARM64_ANSWER_ROW - 1;
      if (i >= 10) {
        behaviour[at++] = (char)('0' + i / 10);
      }
      behaviour[at++] = (char)('0' + i % 10);
      behaviour[at] = '\0';
      return SetEnvironmentVariableA(ARM64_SHARE_PROPS_BEHAVIOUR, behaviour);
    }
  }
  return FALSE;
}

static BOOL SetDefaultValue(const WCHAR* key, const WCHAR* value) {
  DWORD bytes = sizeof(WCHAR);
  for (const WCHAR* at = value; *at != L'\0'; ++at) {
    bytes += sizeof(WCHAR);
  }
  return RegSetKeyValueW(HKEY_LOCAL_MACHINE, key, NULL, REG_SZ, value, bytes) == ERROR_SUCCESS;
}

static void RunRow(const ActivationRow* row, ReadSharePropsTallyFunction readTally) {
  SharePropsTally seen;
  char described[40] = "";
  readTally(&seen);  // a new count for this row
  switch (row->kind) {
    case kActivationRefused:
      Check(ChooseRefusal(), row->label, "the component is told to refuse creation");
      Ask(described);
      SetEnvironmentVariableA(ARM64_SHARE_PROPS_BEHAVIOUR, ARM64_ANSWER);
      break;
    case kActivationUnregistered:
      Check(RegDeleteTreeW(HKEY_LOCAL_MACHINE, kProgIdKey) == ERROR_SUCCESS, row->label,
            "the ProgID is out of the registry");
      Ask(described);
      Check(SetDefaultValue(kProgIdKey, kProgId) &&
                SetDefaultValue(L"Software\\Classes\\Vornalix.ShareProps\\CLSID", kComponentClsid),
            row->label, "the ProgID is put back");
      break;
    case kActivationWithoutCom: {
      ThreadAsked asked = {"the thread did not run", described};
      HANDLE thread = CreateThread(NULL, 0, AskWithoutCom, &asked, 0, NULL);
      Check(thread != NULL, row->label, "a thread without COM starts");
      if (thread != NULL) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
      }
      Check(asked.apartment == NULL, row->label,
            asked.apartment != NULL ? asked.apartment : "the thread is in no apartment");
      break;
    }
  }
  readTally(&seen);
  Check(SameText(described, row->expected), row->label, "the host gets its default, VT_I4 5");
  if (!SameText(described, row->expected)) {
    Say("        got ");
    Say(described);
    Say("\n");
  }
  if (row->classObjectRequests != ACTIVATION_NOT_COUNTED) {
    Check(seen.classObjectRequests == row->classObjectRequests, row->label,
          "DllGetClassObject was asked as often as the row says");
  }
  if (row->createInstanceCalls != ACTIVATION_NOT_COUNTED) {
    Check(seen.createInstanceCalls == row->createInstanceCalls, row->label,
          "the factory's CreateInstance was called as often as the row says");
  }
  Check(seen.live == 0, row->label, "none of the component's objects lives on");
}

void WINAPI HostMain(void) {
  Check(SUCCEEDED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED)), "host", "COM is initialised");
  HMODULE module = LoadLibraryW(L"Tarvolin.DLL");
  lookup = module != NULL ? (GetConnectionPropertyFunction)(void*)GetProcAddress(
                                module, "GetConnectionProperty")
                          : NULL;
  Check(lookup != NULL, "host", "Tarvolin.DLL loads and exports GetConnectionProperty");
  if (lookup == NULL) {
    EndHost("host");
  }
  // The first lookup loads the component, which stays loaded: its tally is read from then on.
  SetEnvironmentVariableA(ARM64_SHARE_PROPS_BEHAVIOUR, ARM64_ANSWER);
  VARIANT fallback;
  fallback.vt = VT_I4;
  fallback.lVal = ACTIVATION_DEFAULT;
  VARIANT first = lookup("Region", fallback);
  Check(first.vt == VT_BSTR && IsText(first.bstrVal, ARM64_REGION), "host",
        "a registered component answers");
  VariantClear(&first);
  HMODULE component = GetModuleHandleW(L"share_props_arm64.dll");
  ReadSharePropsTallyFunction readTally =
      component != NULL
          ? (ReadSharePropsTallyFunction)(void*)GetProcAddress(component, "ReadSharePropsTally")
          : NULL;
  Check(readTally != NULL, "host", "the component is loaded and exports its tally");
  if (readTally == NULL) {
    EndHost("host");
  }
  for (unsigned i = 0; i < sizeof kActivationRows / sizeof kActivationRows[0]; ++i) {
    RunRow(&kActivationRows[i], readTally);
  }
  CoUninitialize();
  EndHost("host");
}
