// The arm64 lane's component objects, shared by the files that make them (share_props_arm64.c),
// write its answers (share_props_answers.c), and count their steps and keep what a fault left
// of them (share_props_leftovers.c).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "tests/lookup/fault_point_rows.h"

typedef struct {
  IDispatch dispatch;
  LONG references;
  LONG id;  // by creation order from 1 since the host's last tally
  BOOL faultsOnRelease;
  int array;   // the answered array it is an element of, or -1
  ULONG slot;  // its index there
} Component;

// share_props_arm64.c: a new component with one reference, the caller's; the end of one
// nobody references; a write through null that the compiler must emit as written (the fault).
IDispatch* NewComponent(BOOL faultsOnRelease);
void DestroyComponent(Component* component);
void WriteThroughNull(void);

// share_props_answers.c: writes an answer, a step after each side effect (the tag first, as a
// careless server might), each string and object made anew, the caller's; and the step of a
// making, after which a fault leaves madeObject or made (when not null) the component's.
HRESULT WriteAnswer(const ComponentAnswer* answer, VARIANT* result);
void AnswerStep(BSTR made, Component* madeObject);

// The fault-point row chosen when the count started, or null.
const FaultPointRow* ChosenFaultPointRow(void);
// Counts a step of the component's work; true when the fault is to follow it.
BOOL TakeStep(void);
void CountAddRef(void);
void CountRelease(void);

// What a faulting entry made and did not hand over stays the component's, never to be
// released by the host: an object holding expectedReferences (besides the hidden one kept
// here), a string, an array of count with the first storedCount elements stored (each
// holding the array's reference).
void OrphanObject(Component* object, LONG expectedReferences);
void OrphanText(BSTR text);
void OrphanArray(SAFEARRAY* array, ULONG count, Component* const* stored, ULONG storedCount);

// An answered array of objects, so that what a faulted destruction left of it can be found:
// its record, or -1 when there is no room.
int NewArrayRecord(SAFEARRAY* array, ULONG count);
void JoinArray(Component* element, int record, ULONG slot);
// An element's Release begins; its last Release faulted (alive: it still exists, orphaned);
// it was destroyed.
void ElementReleased(const Component* element);
void ElementFaulted(int record, const Component* alive);
void ElementGone(int record, ULONG slot);
