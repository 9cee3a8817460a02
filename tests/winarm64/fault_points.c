// The fault-point table, the rows FaultPointTest runs (tests/lookup/fault_point_rows.h), run
// through the real ARM64 Tarvolin.DLL against the lane's runtime-less component
// (share_props_arm64.c). For each row the component faults (an access violation) after step n
// of its own work, for n = 1, 2, ... until a lookup no longer reaches step n: at every point the
// host gets its default VT_I4 5, FPCR is the host's again, nothing the component half made was
// released by the host, no array abandoned half destroyed was touched again, and every
// finished object was released exactly once (no object alive, and as many Releases as
// creations and AddRefs); the unfaulted round gets the row's answer, the arrays and elements
// abandoned over all points are the row's, and the next lookup answers.
//
// The steps are the scripted component's (tests/support/scripted_component.cpp): creation
// (made, pointer written), QueryInterface, GetIDsOfNames, in Invoke the floating-point step
// (here FPCR changed; a fault after it comes with FPCR changed) and each side effect of the
// answer, each last Release (counted down, destroyed). So a row takes as many steps as under
// Wine on x86, not as natively, where there is no floating-point step.
//
// What this lane can't check that the native one can: strings are not counted (the stand-in
// counts every one made and freed; Wine's string cache keeps them), so a half-made string the
// host freed shows only where freeing it faults (the pointer that was never allocated), and a
// leaked one not at all; a Release of an object already freed goes unseen (natively the
// sanitizer build sees it; here Wine's heap may reuse the memory), as the hidden reference
// keeps only orphans alive; and the component keeps at most ARM64_MOST_ARRAY_ELEMENTS elements
// and a few orphans at a time (it says when it ran out, which fails the point). The x87 and
// MXCSR state is no concern on ARM64; FPCR stands for it.
#include <windows.h>
#include <oleauto.h>

#include "host_support.h"
#include "share_props_behaviour.h"
#include "share_props_fault_points.h"
#include "tests/lookup/fault_point_rows.h"
#include "variant_describe.h"

typedef VARIANT(__cdecl* GetConnectionPropertyFunction)(const char* name, VARIANT defaultValue);

// The host's own FPCR while it looks up: rounding towards +infinity (RMode 0b01), which is
// neither the default nor what the component sets.
static const unsigned long long kHostFpcr = 1ull << 22;

static unsigned long long ReadFpcr(void) {
  unsigned long long fpcr;
  __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
  return fpcr;
}

static void WriteFpcr(unsigned long long fpcr) { __asm__ volatile("msr fpcr, %0" : : "r"(fpcr)); }

typedef struct {
  GetConnectionPropertyFunction lookup;
  ReadSharePropsTallyFunction readTally;
  ReadSharePropsStepsFunction readSteps;
  EndSharePropsLeftoversFunction endLeftovers;
} Host;

// What the component's objects went through during one point.
typedef struct {
  LONG created;
  LONG live;
  LONG addRefs;
  LONG releases;
} ObjectCounts;

static void AddCounts(const Host* host, ObjectCounts* counts) {
  SharePropsTally tally;
  SharePropsSteps steps;
  host->readTally(&tally);
  host->readSteps(&steps);
  counts->created += tally.created;
  counts->live = tally.live;
  counts->addRefs += steps.addRefs;
  counts->releases += steps.releases;
}

// The row and n for the component, read when the next count starts.
static void ChoosePoint(unsigned row, LONG n) {
  Text behaviour = {{0}, 0};
  Append(&behaviour, ARM64_FAULT_POINT_ROW);
  AppendDecimal(&behaviour, (LONG)row);
  AppendChar(&behaviour, ' ');
  AppendDecimal(&behaviour, n);
  SetEnvironmentVariableA(ARM64_SHARE_PROPS_BEHAVIOUR, behaviour.text);
}

typedef struct {
  LONG reached;  // steps the lookup took
  Text answered;
  unsigned long long fpcrAfter;
  SharePropsLeftovers left;
  ObjectCounts counts;
} Point;

// One lookup of the row's name with the component armed to fault after step n, and what it
// left once the host let go of its answer.
static void RunPoint(const Host* host, unsigned row, LONG n, Point* point) {
  const Point fresh = {0, {{0}, 0}, 0, {TRUE, 0, 0, TRUE, TRUE}, {0, 0, 0, 0}};
  *point = fresh;
  ChoosePoint(row, n);
  ObjectCounts before = {0, 0, 0, 0};
  AddCounts(host, &before);  // a new count, armed
  VARIANT fallback;
  fallback.vt = VT_I4;
  fallback.lVal = LOOKUP_FAULT_POINT_DEFAULT;
  const unsigned long long hostFpcr = ReadFpcr();
  WriteFpcr(kHostFpcr);
  VARIANT answer = host->lookup(kFaultPointRows[row].name, fallback);
  point->fpcrAfter = ReadFpcr();
  WriteFpcr(hostFpcr);
  SharePropsSteps steps;
  ChoosePoint(row, 0);
  host->readSteps(&steps);  // a new count, disarmed before the answer is let go
  point->reached = steps.steps;
  point->counts.addRefs = steps.addRefs;
  point->counts.releases = steps.releases;
  Describe(&answer, &point->answered);
  VariantClear(&answer);
  host->endLeftovers(&point->left);
  AddCounts(host, &point->counts);
}

// A point's check: printed only when it fails, with the point.
static BOOL PointCheck(BOOL passed, const char* label, LONG n, const char* what) {
  if (!passed) {
    Text line = {{0}, 0};
    Append(&line, "fault after step ");
    AppendDecimal(&line, n);
    Append(&line, ": ");
    Append(&line, what);
    Check(FALSE, label, line.text);
  }
  return passed;
}

// What holds at every point, faulted or not; false when something failed.
static BOOL CheckEveryPoint(const char* label, LONG n, const Point* point) {
  BOOL passed = TRUE;
  passed &= PointCheck(point->fpcrAfter == kHostFpcr, label, n, "FPCR is the host's again");
  passed &=
      PointCheck(point->left.keptEverything, label, n, "the component had room for all it kept");
  passed &= PointCheck(point->left.orphansUntouched, label, n,
                       "the host released nothing the component half made");
  passed &= PointCheck(point->left.arraysUntouched, label, n,
                       "the host went on with no array after a fault in it");
  passed &= PointCheck(point->counts.live == 0, label, n, "none of the component's objects lives");
  passed &= PointCheck(point->counts.releases == point->counts.created + point->counts.addRefs,
                       label, n, "each object released once, and once for each AddRef");
  if (!passed) {
    Text line = {{0}, 0};
    Append(&line, "        ");
    AppendDecimal(&line, point->counts.created);
    Append(&line, " made, ");
    AppendDecimal(&line, point->counts.live);
    Append(&line, " alive, ");
    AppendDecimal(&line, point->counts.addRefs);
    Append(&line, " AddRefs, ");
    AppendDecimal(&line, point->counts.releases);
    Append(&line, " Releases\n");
    Say(line.text);
  }
  return passed;
}

static void RunRow(const Host* host, unsigned row) {
  const FaultPointRow* c = &kFaultPointRows[row];
  Text label = {{0}, 0};
  Append(&label, "Points/");
  Append(&label, c->label);
  LONG arraysAbandoned = 0;
  LONG elementsAbandoned = 0;
  LONG n = 1;
  Point point;
  for (; n <= LOOKUP_FAULT_POINT_MOST_STEPS; ++n) {
    RunPoint(host, row, n, &point);
    if (point.reached < n) {
      break;  // nothing faulted: the unfaulted round, checked below
    }
    BOOL passed = CheckEveryPoint(label.text, n, &point);
    passed &= PointCheck(SameText(point.answered.text, LOOKUP_FAULT_POINT_DEFAULT_TEXT), label.text,
                         n, "the host gets " LOOKUP_FAULT_POINT_DEFAULT_TEXT);
    if (!SameText(point.answered.text, LOOKUP_FAULT_POINT_DEFAULT_TEXT)) {
      Say("        got ");
      Say(point.answered.text);
      Say("\n");
    }
    arraysAbandoned += point.left.arrays;
    elementsAbandoned += point.left.elements;
    if (!passed) {
      return;  // one broken point is enough to read
    }
  }
  Text points = {{0}, 0};
  Append(&points, "each of the ");
  AppendDecimal(&points, n - 1);
  Append(&points, " points: the default, FPCR kept, nothing half made released");
  Check(TRUE, label.text, points.text);
  Check(n > 1, label.text, "a lookup reached a step to fault after");
  Check(n <= LOOKUP_FAULT_POINT_MOST_STEPS, label.text, "the lookups stopped reaching new steps");
  if (n > LOOKUP_FAULT_POINT_MOST_STEPS) {
    return;
  }
  CheckAnswer(label.text, &point.answered, c->expected);
  Check(CheckEveryPoint(label.text, n, &point), label.text,
        "unfaulted: FPCR kept, nothing left, everything released once");
  CheckCount(label.text, "arrays abandoned half destroyed", arraysAbandoned, c->arraysAbandoned);
  CheckCount(label.text, "elements abandoned in them", elementsAbandoned, c->elementsAbandoned);

  // The host goes on: its next lookup is answered.
  SetEnvironmentVariableA(ARM64_SHARE_PROPS_BEHAVIOUR, ARM64_ANSWER);
  ObjectCounts counts = {0, 0, 0, 0};
  AddCounts(host, &counts);  // a count with no fault-point row
  VARIANT fallback;
  fallback.vt = VT_I4;
  fallback.lVal = LOOKUP_FAULT_POINT_DEFAULT;
  VARIANT next = host->lookup("Region", fallback);
  Text got = {{0}, 0};
  Describe(&next, &got);
  VariantClear(&next);
  CheckAnswer(label.text, &got, "VT_BSTR \"Nordmark\"");
  AddCounts(host, &counts);
  Check(counts.live == 0 && counts.releases == counts.created + counts.addRefs, label.text,
        "and everything it made is released once");
}

static FARPROC Export(HMODULE module, const char* name) {
  return module != NULL ? GetProcAddress(module, name) : NULL;
}

void WINAPI FaultPointsMain(void) {
  Check(SUCCEEDED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED)), "host", "COM is initialised");
  Host host;
  host.lookup = (GetConnectionPropertyFunction)(void*)Export(LoadLibraryW(L"Tarvolin.DLL"),
                                                             "GetConnectionProperty");
  Check(host.lookup != NULL, "host", "Tarvolin.DLL loads and exports GetConnectionProperty");
  if (host.lookup == NULL) {
    EndHost("fault_points");
  }

  // The first lookup loads the component, which stays loaded (DllCanUnloadNow).
  SetEnvironmentVariableA(ARM64_SHARE_PROPS_BEHAVIOUR, ARM64_ANSWER);
  VARIANT fallback;
  fallback.vt = VT_I4;
  fallback.lVal = LOOKUP_FAULT_POINT_DEFAULT;
  VARIANT first = host.lookup("Region", fallback);
  VariantClear(&first);
  HMODULE component = GetModuleHandleW(L"share_props_arm64.dll");
  host.readTally = (ReadSharePropsTallyFunction)(void*)Export(component, "ReadSharePropsTally");
  host.readSteps = (ReadSharePropsStepsFunction)(void*)Export(component, "ReadSharePropsSteps");
  host.endLeftovers =
      (EndSharePropsLeftoversFunction)(void*)Export(component, "EndSharePropsLeftovers");
  Check(host.readTally != NULL && host.readSteps != NULL && host.endLeftovers != NULL, "host",
        "the component is loaded and exports its tally, steps and leftovers");
  if (host.readTally == NULL || host.readSteps == NULL || host.endLeftovers == NULL) {
    EndHost("fault_points");
  }

  for (unsigned i = 0; i < sizeof kFaultPointRows / sizeof kFaultPointRows[0]; ++i) {
    RunRow(&host, i);
  }
  CoUninitialize();
  EndHost("fault_points");
}
