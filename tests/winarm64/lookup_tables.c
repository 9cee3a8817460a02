// The answer table and the LogStatus table, the same rows the other lanes run
// (tests/lookup/answer_rows.h, tests/lookup/sub_id_rows.h), run through the real ARM64
// Tarvolin.DLL against the lane's runtime-less component (share_props_arm64.c), which answers
// and misbehaves as each row says. Each row checks what the host gets, as DescribeVariant
// writes it, and what the component saw (its tally): the objects made, the calls and what they
// asked for, and that none of its objects lives on.
#include <windows.h>
#include <oleauto.h>

#include "host_support.h"
#include "variant_describe.h"
#include "share_props_behaviour.h"
#include "tests/lookup/answer_rows.h"
#include "tests/lookup/sub_id_rows.h"

typedef VARIANT(__cdecl* GetConnectionPropertyFunction)(const char* name, VARIANT defaultValue);

static BOOL SameWide(const WCHAR* a, const WCHAR* b) {
  while (*a != L'\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

static void ChooseRow(const char* prefix, unsigned index) {
  Text behaviour = {{0}, 0};
  Append(&behaviour, prefix);
  AppendDecimal(&behaviour, (LONG)index);
  SetEnvironmentVariableA(ARM64_SHARE_PROPS_BEHAVIOUR, behaviour.text);
}

typedef struct {
  GetConnectionPropertyFunction lookup;
  ReadSharePropsTallyFunction readTally;
} Host;

// The host's lookup of name with the default VT_I4 fallback, described; the answer is cleared.
static void Lookup(const Host* host, const char* name, LONG fallback, Text* described) {
  VARIANT defaultValue;
  defaultValue.vt = VT_I4;
  defaultValue.lVal = fallback;
  VARIANT answer = host->lookup(name, defaultValue);
  Describe(&answer, described);
  VariantClear(&answer);
}

// Every call asked for a name, of this process (the component counts those that weren't),
// and none of the component's objects lives on once the host has cleared its answer.
static void CheckCallsAndReleases(const char* label, const SharePropsTally* seen) {
  CheckCount(label, "calls not asked with this process's ID and a BSTR name", seen->wrongArguments,
             0);
  CheckCount(label, "the component's objects still alive", seen->live, 0);
}

// A row's name in the output, as GoogleTest names its instance: "Answers/String".
static void RowLabel(Text* label, const char* table, const char* row) {
  Append(label, table);
  AppendChar(label, '/');
  Append(label, row);
}

static void RunAnswerRow(const Host* host, unsigned index) {
  const AnswerRow* row = &kAnswerRows[index];
  Text label = {{0}, 0};
  RowLabel(&label, "Answers", row->label);
  SharePropsTally seen;
  ChooseRow(ARM64_ANSWER_ROW, index);
  host->readTally(&seen);  // a new count for this row
  Text got = {{0}, 0};
  Lookup(host, LOOKUP_ANSWER_PROPERTY, LOOKUP_ANSWER_DEFAULT, &got);
  host->readTally(&seen);
  CheckAnswer(label.text, &got, row->expected);
  CheckCount(label.text, "objects made", seen.created, row->created);
  CheckCount(label.text, "GetProperty calls", seen.invokes, (LONG)row->invokes);
  for (LONG i = 0; i < seen.invokes && i < ARM64_TALLIED_INVOKES; ++i) {
    Check(SameWide(seen.asked[i], WIDE(LOOKUP_ANSWER_PROPERTY)), label.text,
          "each call asks for " LOOKUP_ANSWER_PROPERTY);
  }
  CheckCallsAndReleases(label.text, &seen);
}

static void RunSubIdRow(const Host* host, unsigned index) {
  const SubIdRow* row = &kSubIdRows[index];
  Text label = {{0}, 0};
  RowLabel(&label, "SubIds", row->label);
  SharePropsTally seen;
  ChooseRow(ARM64_SUB_ID_ROW, index);
  host->readTally(&seen);
  Text got = {{0}, 0};
  Lookup(host, "LogStatus", LOOKUP_SUB_ID_DEFAULT, &got);
  host->readTally(&seen);
  CheckAnswer(label.text, &got, row->decides ? LOOKUP_DECIDED_TEXT : LOOKUP_ASKED_TEXT);
  CheckCount(label.text, "objects made", seen.created, 1);
  CheckCount(label.text, "GetProperty calls", seen.invokes, row->decides ? 1 : 2);
  Check(seen.invokes >= 1 && SameWide(seen.asked[0], L"SubID"), label.text,
        "the first call asks for SubID");
  if (!row->decides) {
    Check(seen.invokes >= 2 && SameWide(seen.asked[1], L"LogStatus"), label.text,
          "the second asks for LogStatus");
    Check(seen.invokes >= 2 && seen.askedObject[1] == seen.askedObject[0], label.text,
          "of the same component");
  }
  CheckCallsAndReleases(label.text, &seen);
}

void WINAPI LookupTablesMain(void) {
  Check(SUCCEEDED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED)), "host", "COM is initialised");
  HMODULE module = LoadLibraryW(L"Tarvolin.DLL");
  Host host;
  host.lookup = module != NULL ? (GetConnectionPropertyFunction)(void*)GetProcAddress(
                                     module, "GetConnectionProperty")
                               : NULL;
  Check(host.lookup != NULL, "host", "Tarvolin.DLL loads and exports GetConnectionProperty");
  if (host.lookup == NULL) {
    EndHost("lookup_tables");
  }

  // The first lookup loads the component, which stays loaded (DllCanUnloadNow): its tally
  // is read from then on.
  SetEnvironmentVariableA(ARM64_SHARE_PROPS_BEHAVIOUR, ARM64_ANSWER);
  Text first = {{0}, 0};
  Lookup(&host, "Region", LOOKUP_ANSWER_DEFAULT, &first);
  CheckAnswer("host", &first, "VT_BSTR \"Nordmark\"");
  HMODULE component = GetModuleHandleW(L"share_props_arm64.dll");
  host.readTally = component != NULL ? (ReadSharePropsTallyFunction)(void*)GetProcAddress(
                                           component, "ReadSharePropsTally")
                                     : NULL;
  Check(host.readTally != NULL, "host", "the component is loaded and exports its tally");
  if (host.readTally == NULL) {
    EndHost("lookup_tables");
  }

  for (unsigned i = 0; i < sizeof kAnswerRows / sizeof kAnswerRows[0]; ++i) {
    RunAnswerRow(&host, i);
  }
  for (unsigned i = 0; i < sizeof kSubIdRows / sizeof kSubIdRows[0]; ++i) {
    RunSubIdRow(&host, i);
  }
  CoUninitialize();
  EndHost("lookup_tables");
}
