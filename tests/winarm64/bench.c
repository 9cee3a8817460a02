// winarm64_bench: the ARM64 Tarvolin.DLL against the bare sequence of platform calls, on the
// lane's in-process component (share_props_arm64.c) under Wine arm64, in alternating rounds
// of one batch per side, as tarvolin_wine_bench does for the other builds (bench/wine).
//
//   winarm64_bench [ROUNDS [BATCH [control]]]     default 51 rounds of 10 calls per side
//
// control: the bare sequence on both sides, so that the ratios show what the method itself
// gives for two equal sides (as tarvolin_wine_bench --control does).
//
// No C runtime, so no statistics here: it prints the raw times, which
// bench_summary.py turns into ratios (scripts/guest/bench-guest.sh arm64-runtime-less runs both):
//   frequency F                   QueryPerformanceFrequency
//   case LABEL BATCH              then ROUNDS lines of
//   round LIBRARY_TICKS BARE_TICKS
//   FAILED LABEL: WHY             a side that doesn't answer the case right (exit code 1)
// Not a test of the lane: nothing registers it with CTest.
#include <windows.h>
#include <oleauto.h>

#include "host_support.h"
#include "marked_call.h"
#include "share_props_behaviour.h"

// What the library is asked for, as a host asks.
static const WCHAR kProgId[] = L"Vornalix.ShareProps";
static const WCHAR kProgIdKey[] = L"Software\\Classes\\Vornalix.ShareProps";
static const WCHAR kComponentClsid[] = L"{acb15f76-5474-43f6-8028-8da22a965afe}";
static const IID kIDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
static const IID kNullIid = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
static const LONG kIntegerDefault = 0x5EED;
static const DWORD kAnyServer = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

typedef enum { kAnswerRegion, kAnswerFallback, kAnswerLogStatusGranted } Expected;

// The cases of the other builds' in-process benchmark (tests/support/lookup_cases.cpp) that
// this component can answer.
typedef struct {
  const char* label;
  const char* name;
  BOOL textDefault;  // the default is VT_BSTR "fallback"; FALSE: VT_I4 kIntegerDefault
  BOOL registered;   // FALSE: the ProgID is taken out of the registry for the case
  Expected expected;
} BenchCase;

static const BenchCase kCases[] = {
    {"string-answer", "Region", FALSE, TRUE, kAnswerRegion},
    {"empty-answer", "Missing", TRUE, TRUE, kAnswerFallback},
    {"logstatus-super", "LogStatus", FALSE, TRUE, kAnswerLogStatusGranted},
    {"failing-call", "Broken", TRUE, TRUE, kAnswerFallback},
    {"not-registered", "Region", TRUE, FALSE, kAnswerFallback},
};

typedef VARIANT (*LookUpFunction)(const char* name, const VARIANT* defaultValue);

static GetConnectionPropertyFunction library;

static VARIANT LibraryLookUp(const char* name, const VARIANT* defaultValue) {
  return library(name, *defaultValue);
}

static VARIANT BareLookUp(const char* name, const VARIANT* defaultValue);
// What the "library" side runs: LibraryLookUp, or BareLookUp in a control run.
static LookUpFunction librarySide = LibraryLookUp;

// The bare sequence, as tests/support/bare_sequence.cpp writes it for the other builds.
static BSTR Widen(const char* name) {
  const int counted = MultiByteToWideChar(CP_ACP, 0, name, -1, NULL, 0);
  if (counted <= 0) {
    return NULL;
  }
  BSTR wide = SysAllocStringLen(NULL, (UINT)(counted - 1));
  if (wide != NULL) {
    MultiByteToWideChar(CP_ACP, 0, name, -1, wide, counted);
  }
  return wide;
}

static BOOL Ask(IDispatch* component, DWORD processId, BSTR name, VARIANT* answer) {
  LPOLESTR member = (LPOLESTR)L"GetProperty";
  DISPID id;
  if (component->lpVtbl->GetIDsOfNames(component, &kNullIid, &member, 1, LOCALE_USER_DEFAULT,
                                       &id) != S_OK) {
    return FALSE;
  }
  VARIANT args[2];
  args[0].vt = VT_BSTR;  // last parameter first
  args[0].bstrVal = name;
  args[1].vt = VT_I4;
  args[1].lVal = (LONG)processId;
  DISPPARAMS params = {args, NULL, 2, 0};
  VariantClear(answer);
  return component->lpVtbl->Invoke(component, id, &kNullIid, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                   &params, answer, NULL, NULL) == S_OK;
}

static BOOL SameText(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

static BOOL IsDecidingSubId(const VARIANT* subId) {
  static const WCHAR kDeciding[] = L"super";
  const UINT bytes = sizeof kDeciding - sizeof(WCHAR);
  if (subId->vt != VT_BSTR || SysStringByteLen(subId->bstrVal) != bytes) {
    return FALSE;
  }
  for (UINT i = 0; i < bytes / sizeof(WCHAR); ++i) {
    if (subId->bstrVal[i] != kDeciding[i]) {
      return FALSE;
    }
  }
  return TRUE;
}

static BOOL IsUsable(const VARIANT* answer) {
  switch (answer->vt) {
    case VT_EMPTY:
      return FALSE;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return answer->punkVal != NULL;
    default:
      return TRUE;
  }
}

static VARIANT BareLookUp(const char* name, const VARIANT* defaultValue) {
  VARIANT answer;
  answer.vt = VT_EMPTY;
  const DWORD processId = GetCurrentProcessId();
  CLSID clsid;
  IDispatch* component = NULL;
  if (CLSIDFromProgID(kProgId, &clsid) == S_OK &&
      CoCreateInstance(&clsid, NULL, kAnyServer, &kIDispatch, (void**)&component) == S_OK) {
    BOOL asked = TRUE;
    if (SameText(name, "LogStatus")) {
      BSTR subIdName = SysAllocString(L"SubID");
      asked = Ask(component, processId, subIdName, &answer);
      SysFreeString(subIdName);
      if (asked && IsDecidingSubId(&answer)) {
        component->lpVtbl->Release(component);
        VariantClear(&answer);
        answer.vt = VT_I4;
        answer.lVal = 1;
        return answer;
      }
    }
    if (asked) {
      BSTR wideName = Widen(name);
      asked = Ask(component, processId, wideName, &answer);
      SysFreeString(wideName);
    }
    component->lpVtbl->Release(component);
    if (asked && IsUsable(&answer)) {
      return answer;
    }
  }
  VariantClear(&answer);
  const HRESULT copied = VariantCopy(&answer, (VARIANT*)defaultValue);
  if (FAILED(copied)) {
    answer.vt = VT_ERROR;
    answer.scode = copied;
  }
  return answer;
}

static BOOL IsExpected(const VARIANT* answer, Expected expected) {
  switch (expected) {
    case kAnswerRegion:
      return answer->vt == VT_BSTR && IsText(answer->bstrVal, ARM64_REGION);
    case kAnswerFallback:
      return answer->vt == VT_BSTR && IsText(answer->bstrVal, L"fallback");
    case kAnswerLogStatusGranted:
      return answer->vt == VT_I4 && answer->lVal == 1;
  }
  return FALSE;
}

static void SayNumber(unsigned long long value) {
  char digits[21];
  int at = 20;
  digits[at] = '\0';
  do {
    digits[--at] = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0);
  Say(digits + at);
}

// The ProgID out of the registry and back, as the other builds' benchmark does it
// (tests/wine/host/host_environment.cpp).
static BOOL SetDefaultValue(const WCHAR* key, const WCHAR* value) {
  DWORD bytes = sizeof(WCHAR);
  for (const WCHAR* at = value; *at != L'\0'; ++at) {
    bytes += sizeof(WCHAR);
  }
  return RegSetKeyValueW(HKEY_LOCAL_MACHINE, key, NULL, REG_SZ, value, bytes) == ERROR_SUCCESS;
}

static BOOL RestoreProgId(void) {
  return SetDefaultValue(kProgIdKey, kProgId) &&
         SetDefaultValue(L"Software\\Classes\\Vornalix.ShareProps\\CLSID", kComponentClsid);
}

static BOOL AnswersRight(const BenchCase* row, const VARIANT* defaultValue) {
  static const LookUpFunction sides[2] = {LibraryLookUp, BareLookUp};
  static const char* const sideNames[2] = {"library", "bare"};
  for (int side = 0; side < 2; ++side) {
    for (int call = 0; call < 5; ++call) {
      VARIANT answer = sides[side](row->name, defaultValue);
      const BOOL right = IsExpected(&answer, row->expected);
      VariantClear(&answer);
      if (!right) {
        Say("FAILED ");
        Say(row->label);
        Say(": ");
        Say(sideNames[side]);
        Say(" answered wrong\n");
        return FALSE;
      }
    }
  }
  return TRUE;
}

static unsigned long long BatchTicks(LookUpFunction lookUp, const char* name,
                                     const VARIANT* defaultValue, unsigned batch) {
  LARGE_INTEGER start;
  LARGE_INTEGER end;
  QueryPerformanceCounter(&start);
  for (unsigned i = 0; i < batch; ++i) {
    VARIANT answer = lookUp(name, defaultValue);
    VariantClear(&answer);
  }
  QueryPerformanceCounter(&end);
  return (unsigned long long)(end.QuadPart - start.QuadPart);
}

// Even rounds start with the library, odd ones with bare, so that a drift favours neither.
static BOOL RunCase(const BenchCase* row, unsigned rounds, unsigned batch) {
  VARIANT defaultValue;
  if (row->textDefault) {
    defaultValue.vt = VT_BSTR;
    defaultValue.bstrVal = SysAllocString(L"fallback");
  } else {
    defaultValue.vt = VT_I4;
    defaultValue.lVal = kIntegerDefault;
  }
  BOOL ran = FALSE;
  if (!row->registered && RegDeleteTreeW(HKEY_LOCAL_MACHINE, kProgIdKey) != ERROR_SUCCESS) {
    Say("FAILED ");
    Say(row->label);
    Say(": can't take the ProgID out of the registry\n");
  } else if (AnswersRight(row, &defaultValue)) {
    Say("case ");
    Say(row->label);
    Say(" ");
    SayNumber(batch);
    Say("\n");
    for (unsigned round = 0; round < rounds; ++round) {
      unsigned long long libraryTicks;
      unsigned long long bareTicks;
      if (round % 2 == 0) {
        libraryTicks = BatchTicks(librarySide, row->name, &defaultValue, batch);
        bareTicks = BatchTicks(BareLookUp, row->name, &defaultValue, batch);
      } else {
        bareTicks = BatchTicks(BareLookUp, row->name, &defaultValue, batch);
        libraryTicks = BatchTicks(librarySide, row->name, &defaultValue, batch);
      }
      Say("round ");
      SayNumber(libraryTicks);
      Say(" ");
      SayNumber(bareTicks);
      Say("\n");
    }
    ran = TRUE;
  }
  if (!row->registered && !RestoreProgId()) {
    Say("FAILED: can't put the ProgID back\n");
    ran = FALSE;
  }
  VariantClear(&defaultValue);
  return ran;
}

// The numbers after the program's name on the command line (0 where there is none); TRUE
// when the word after them is "control".
static BOOL ReadArguments(unsigned* values, int count) {
  const char* at = GetCommandLineA();
  if (*at == '"') {
    do {
      ++at;
    } while (*at != '\0' && *at != '"');
    if (*at == '"') {
      ++at;
    }
  }
  while (*at != '\0' && *at != ' ') {
    ++at;
  }
  for (int i = 0; i < count; ++i) {
    while (*at == ' ') {
      ++at;
    }
    values[i] = 0;
    while (*at >= '0' && *at <= '9') {
      values[i] = values[i] * 10 + (unsigned)(*at - '0');
      ++at;
    }
  }
  while (*at == ' ') {
    ++at;
  }
  return SameText(at, "control");
}

void WINAPI BenchMain(void) {
  unsigned arguments[2];
  const BOOL control = ReadArguments(arguments, 2);
  const unsigned rounds = arguments[0] != 0 ? arguments[0] : 51;
  const unsigned batch = arguments[1] != 0 ? arguments[1] : 10;
  Check(SUCCEEDED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED)), "bench", "COM is initialised");
  HMODULE module = LoadLibraryW(L"Tarvolin.DLL");
  FARPROC entry = module != NULL ? GetProcAddress(module, "GetConnectionProperty") : NULL;
  Check(entry != NULL, "bench", "Tarvolin.DLL loads and exports GetConnectionProperty");
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  Say("frequency ");
  SayNumber((unsigned long long)frequency.QuadPart);
  Say("\n");
  if (entry != NULL) {
    library = (GetConnectionPropertyFunction)(void*)entry;
    if (control) {
      Say("CONTROL RUN: the bare sequence on both sides.\n");
      librarySide = BareLookUp;
    }
    SetEnvironmentVariableA(ARM64_SHARE_PROPS_BEHAVIOUR, ARM64_ANSWER);
    for (unsigned i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
      Check(RunCase(&kCases[i], rounds, batch), kCases[i].label, "timed");
    }
  }
  CoUninitialize();
  EndHost("winarm64_bench");
}
