// The fault points of the arm64 lane's component: its steps counted and the chosen one armed
// (share_props_fault_points.h), and what a fault left behind kept until the host ends it, as
// the scripted component does (tests/support/scripted_component.cpp): half-made objects with
// a hidden reference, so that a host that released one is seen and frees nothing it shouldn't,
// and arrays whose destruction stopped at a fault, with the elements still in them. Hosts look
// up from one thread at a time.
#include "share_props_component.h"
#include "share_props_behaviour.h"
#include "share_props_fault_points.h"

enum { kMostOrphans = 8, kMostArrays = 8 };

static const FaultPointRow* chosenRow;
static LONG stepToFault;  // 0: none armed
static SharePropsSteps counted;

typedef struct {
  Component* object;
  LONG expectedReferences;
} OrphanedObject;

typedef struct {
  SAFEARRAY* array;
  ULONG count;
  ULONG storedCount;
  Component* stored[ARM64_MOST_ARRAY_ELEMENTS];
} OrphanedArray;

static OrphanedObject orphanObjects[kMostOrphans];
static int orphanObjectCount;
static BSTR orphanTexts[kMostOrphans];
static int orphanTextCount;
static OrphanedArray orphanArrays[kMostOrphans];
static int orphanArrayCount;
static BOOL overflowed;

typedef struct {
  BOOL used;
  SAFEARRAY* array;
  ULONG count;
  Component* elements[ARM64_MOST_ARRAY_ELEMENTS];  // null once destroyed or orphaned
  LONG members;                                    // elements not yet destroyed
  BOOL faulted;                                    // an element's last Release faulted
  BOOL touchedAfterFault;                          // an element was released after that
} ArrayRecord;

static ArrayRecord records[kMostArrays];

// Reads decimal digits at *at up to a blank or the end; -1 when there are none or others.
static LONG ReadNumber(const char** at) {
  const char* c = *at;
  LONG value = 0;
  if (*c < '0' || *c > '9') {
    return -1;
  }
  for (; *c >= '0' && *c <= '9' && value < 100000; ++c) {
    value = value * 10 + (*c - '0');
  }
  if (*c != '\0' && *c != ' ') {
    return -1;
  }
  *at = *c == ' ' ? c + 1 : c;
  return value;
}

// "fault-point-row <row> <n>" in ARM64_SHARE_PROPS_BEHAVIOUR: the row and n; else no row.
static void ChooseFromBehaviour(void) {
  char value[48];
  chosenRow = NULL;
  stepToFault = 0;
  DWORD length = GetEnvironmentVariableA(ARM64_SHARE_PROPS_BEHAVIOUR, value, sizeof value);
  if (length == 0 || length >= sizeof value) {
    return;
  }
  const char* at = value;
  for (const char* prefix = ARM64_FAULT_POINT_ROW; *prefix != '\0'; ++prefix, ++at) {
    if (*at != *prefix) {
      return;
    }
  }
  LONG row = ReadNumber(&at);
  LONG n = ReadNumber(&at);
  if (row < 0 || n < 0 || *at != '\0' ||
      row >= (LONG)(sizeof kFaultPointRows / sizeof kFaultPointRows[0])) {
    return;
  }
  chosenRow = &kFaultPointRows[row];
  stepToFault = n;
}

void WINAPI ReadSharePropsSteps(SharePropsSteps* out) {
  *out = counted;
  SharePropsSteps fresh = {0, 0, 0};
  counted = fresh;
  ChooseFromBehaviour();
}

const FaultPointRow* ChosenFaultPointRow(void) { return chosenRow; }

// Counted only for a fault-point row: the other hosts (the benchmark among them) never read it.
BOOL TakeStep(void) { return chosenRow != NULL && ++counted.steps == stepToFault; }

void CountAddRef(void) { ++counted.addRefs; }

void CountRelease(void) { ++counted.releases; }

void OrphanObject(Component* object, LONG expectedReferences) {
  if (orphanObjectCount == kMostOrphans) {
    overflowed = TRUE;
    return;
  }
  ++object->references;  // hidden: it keeps the object whatever the host does
  OrphanedObject kept = {object, expectedReferences};
  orphanObjects[orphanObjectCount++] = kept;
}

void OrphanText(BSTR text) {
  if (orphanTextCount == kMostOrphans) {
    overflowed = TRUE;
    return;
  }
  orphanTexts[orphanTextCount++] = text;
}

void OrphanArray(SAFEARRAY* array, ULONG count, Component* const* stored, ULONG storedCount) {
  if (orphanArrayCount == kMostOrphans || storedCount > ARM64_MOST_ARRAY_ELEMENTS) {
    overflowed = TRUE;
    return;
  }
  OrphanedArray* kept = &orphanArrays[orphanArrayCount++];
  kept->array = array;
  kept->count = count;
  kept->storedCount = storedCount;
  for (ULONG i = 0; i < storedCount; ++i) {
    ++stored[i]->references;  // hidden, as for an object
    kept->stored[i] = stored[i];
  }
}

int NewArrayRecord(SAFEARRAY* array, ULONG count) {
  if (count == 0 || count > ARM64_MOST_ARRAY_ELEMENTS) {
    return -1;
  }
  for (int i = 0; i < kMostArrays; ++i) {
    if (!records[i].used) {
      ArrayRecord fresh = {TRUE, array, count, {0}, 0, FALSE, FALSE};
      records[i] = fresh;
      return i;
    }
  }
  return -1;
}

void JoinArray(Component* element, int record, ULONG slot) {
  element->array = record;
  element->slot = slot;
  records[record].elements[slot] = element;
  ++records[record].members;
}

void ElementReleased(const Component* element) {
  if (element->array >= 0 && records[element->array].faulted) {
    records[element->array].touchedAfterFault = TRUE;
  }
}

void ElementFaulted(int record, const Component* alive) {
  if (record < 0) {
    return;
  }
  ArrayRecord* faulted = &records[record];
  for (ULONG i = 0; alive != NULL && i < faulted->count; ++i) {
    if (faulted->elements[i] == alive) {
      faulted->elements[i] = NULL;  // an orphan: ending it is the orphans' business
    }
  }
  // Kept, also when the element just destroyed was the array's last: the array's destruction
  // stopped there, and the array is abandoned all the same.
  faulted->used = TRUE;
  faulted->faulted = TRUE;
}

void ElementGone(int record, ULONG slot) {
  ArrayRecord* gone = &records[record];
  gone->elements[slot] = NULL;
  if (--gone->members == 0 && !gone->faulted) {
    gone->used = FALSE;
  }
}

// Ends an object that nobody will release any more, its own reference counted as released
// when countOwn.
static void Discard(Component* object, BOOL countOwn) {
  if (countOwn) {
    CountRelease();
  }
  DestroyComponent(object);
}

// Empties an array of objects whose elements are ended otherwise, and frees it.
static void FreeEmptied(SAFEARRAY* array, ULONG count) {
  IDispatch** data = NULL;
  if (SUCCEEDED(SafeArrayAccessData(array, (void**)&data))) {
    for (ULONG i = 0; i < count; ++i) {
      data[i] = NULL;
    }
    SafeArrayUnaccessData(array);
  }
  SafeArrayDestroy(array);
}

// A record whose array was orphaned while it was being made is dropped with it.
static void ForgetRecordOf(const SAFEARRAY* array) {
  for (int i = 0; i < kMostArrays; ++i) {
    if (records[i].used && records[i].array == array && !records[i].faulted) {
      records[i].used = FALSE;
    }
  }
}

// As Script::ReleaseOrphans: true when the host had released none of it.
static BOOL ReleaseOrphans(void) {
  BOOL untouched = TRUE;
  for (int i = 0; i < orphanObjectCount; ++i) {
    LONG held = orphanObjects[i].object->references - 1;
    untouched = untouched && held == orphanObjects[i].expectedReferences;
    Discard(orphanObjects[i].object, held > 0);
  }
  orphanObjectCount = 0;
  for (int i = 0; i < orphanTextCount; ++i) {
    SysFreeString(orphanTexts[i]);
  }
  orphanTextCount = 0;
  for (int i = 0; i < orphanArrayCount; ++i) {
    // Each element holds the array's reference and the hidden one; a host that destroyed the
    // array released the first (and freed the array: leave it alone then).
    const OrphanedArray* kept = &orphanArrays[i];
    BOOL whole = TRUE;
    for (ULONG j = 0; j < kept->storedCount; ++j) {
      LONG held = kept->stored[j]->references - 1;
      whole = whole && held == 1;
      Discard(kept->stored[j], held > 0);
    }
    untouched = untouched && whole;
    ForgetRecordOf(kept->array);
    if (whole) {
      FreeEmptied(kept->array, kept->count);
    }
  }
  orphanArrayCount = 0;
  return untouched;
}

// As Script::ReclaimArrayLeftovers.
static void ReclaimArrayLeftovers(SharePropsLeftovers* found) {
  for (int i = 0; i < kMostArrays; ++i) {
    ArrayRecord* record = &records[i];
    if (!record->used || !record->faulted) {
      continue;
    }
    ++found->arrays;
    found->arraysUntouched = found->arraysUntouched && !record->touchedAfterFault;
    for (ULONG j = 0; j < record->count; ++j) {
      Component* element = record->elements[j];
      if (element != NULL) {
        ++found->elements;
        found->arraysUntouched = found->arraysUntouched && element->references == 1;
        Discard(element, TRUE);  // the array's reference, which nobody will release now
      }
    }
    FreeEmptied(record->array, record->count);
    record->used = FALSE;
  }
}

void WINAPI EndSharePropsLeftovers(SharePropsLeftovers* found) {
  SharePropsLeftovers fresh = {TRUE, 0, 0, TRUE, TRUE};
  *found = fresh;
  found->keptEverything = !overflowed;
  overflowed = FALSE;
  found->orphansUntouched = ReleaseOrphans();
  ReclaimArrayLeftovers(found);
}
