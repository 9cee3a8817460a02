// The fault-point rows of the arm64 lane's component (share_props_arm64.c): as the scripted
// component does for FaultPointTest, it counts its side effects as steps and faults (an access
// violation) after the chosen one, and keeps what a fault left half made, for the host
// (fault_points.c) to check and end.
#pragma once

#include <windows.h>

// ARM64_SHARE_PROPS_BEHAVIOUR set to this, the row's index in kFaultPointRows
// (tests/lookup/fault_point_rows.h) and n, as "fault-point-row 3 7": the component answers as
// the row says and faults after step n of the count; n = 0 counts without faulting. The
// component reads it when a count starts (ReadSharePropsSteps), not at each call, so that
// the host can disarm it before it lets go of an answer.
#define ARM64_FAULT_POINT_ROW "fault-point-row "

// The most elements of an answered array of objects the component keeps track of.
#define ARM64_MOST_ARRAY_ELEMENTS 4

// What the component did since the last count.
typedef struct {
  LONG steps;     // side effects of its own work (creation, each entry, each last Release...)
  LONG addRefs;   // AddRef calls, its own QueryInterface's among them
  LONG releases;  // Release calls, and the references it ended itself (its orphans)
} SharePropsSteps;

// What the component found when it ended what faults left behind.
typedef struct {
  // No object or array that a fault left half made had been released or destroyed by the host.
  BOOL orphansUntouched;
  // Arrays whose destruction stopped at a fault in an element's last Release, and the
  // elements still in them; the host touched none of them after the fault.
  LONG arrays;
  LONG elements;
  BOOL arraysUntouched;
  // The component had room to keep all of it: false makes the rest meaningless.
  BOOL keptEverything;
} SharePropsLeftovers;

// Returns the count since the last call and starts a new one, with the behaviour
// ARM64_SHARE_PROPS_BEHAVIOUR holds now.
typedef void(WINAPI* ReadSharePropsStepsFunction)(SharePropsSteps* steps);
// Ends what faults left (each half-made object, string and array; what abandoned arrays
// still hold, and the arrays) and says what there was.
typedef void(WINAPI* EndSharePropsLeftoversFunction)(SharePropsLeftovers* found);
