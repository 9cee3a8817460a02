// The arm64 lane's component's answers, written as the scripted component
// (tests/support/scripted_component.cpp) writes the same Value: one side effect a step, and
// with a fault after one of them, what the call made and didn't hand over left the
// component's (share_props_leftovers.c).
#define COBJMACROS
#include "share_props_component.h"
#include "share_props_fault_points.h"
#include "tests/lookup/component_answer.h"

// Where a pointer that was never allocated points: a page that refuses every access, so that
// a host freeing it faults at once.
static void* NeverAllocated(void) {
  static char* page;
  if (page == NULL) {
    page = VirtualAlloc(NULL, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
  }
  return page + 64;
}

void AnswerStep(BSTR made, Component* madeObject) {
  if (!TakeStep()) {
    return;
  }
  if (made != NULL) {
    OrphanText(made);
  }
  if (madeObject != NULL) {
    OrphanObject(madeObject, 1);
  }
  WriteThroughNull();
}

// A step of an array's making: with the fault, the array with the elements stored so far, and
// an element not yet stored, stay the component's.
static void ArrayStep(SAFEARRAY* array, ULONG count, Component* const* stored, ULONG storedCount,
                      Component* loose) {
  if (!TakeStep()) {
    return;
  }
  if (loose != NULL) {
    OrphanObject(loose, 1);
  }
  OrphanArray(array, count, stored, storedCount);
  WriteThroughNull();
}

// The array answer as the scripted component makes it: the array, each element made and
// stored (the array takes its one reference), the tag, a pointer that was never allocated,
// the real one.
static HRESULT WriteObjectArray(ULONG count, VARIANT* result) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_DISPATCH, 0, count);
  if (array == NULL) {
    return E_OUTOFMEMORY;
  }
  int record = NewArrayRecord(array, count);
  if (record < 0) {
    SafeArrayDestroy(array);
    return E_OUTOFMEMORY;
  }
  Component* stored[ARM64_MOST_ARRAY_ELEMENTS];
  ULONG storedCount = 0;
  ArrayStep(array, count, stored, storedCount, NULL);
  for (ULONG i = 0; i < count; ++i) {
    Component* element = (Component*)NewComponent(FALSE);
    if (element == NULL) {
      SafeArrayDestroy(array);
      return E_OUTOFMEMORY;
    }
    JoinArray(element, record, i);
    ArrayStep(array, count, stored, storedCount, element);
    IDispatch** data = NULL;
    if (FAILED(SafeArrayAccessData(array, (void**)&data))) {
      IDispatch_Release(&element->dispatch);
      SafeArrayDestroy(array);
      return E_UNEXPECTED;
    }
    data[i] = &element->dispatch;
    SafeArrayUnaccessData(array);
    stored[storedCount++] = element;
    ArrayStep(array, count, stored, storedCount, NULL);
  }
  result->vt = VT_ARRAY | VT_DISPATCH;
  ArrayStep(array, count, stored, storedCount, NULL);
  result->parray = NeverAllocated();
  ArrayStep(array, count, stored, storedCount, NULL);
  result->parray = array;
  ArrayStep(array, count, stored, storedCount, NULL);
  return S_OK;
}

// The type tag of an answer that is a tag and a 32-bit value.
static VARTYPE PlainTag(AnswerKind kind) {
  switch (kind) {
    case kAnswerInteger:
      return VT_I4;
    case kAnswerNull:
      return VT_NULL;
    case kAnswerError:
      return VT_ERROR;
    case kAnswerNullDispatch:
      return VT_DISPATCH;
    case kAnswerNullUnknown:
      return VT_UNKNOWN;
    case kAnswerRefusedTag:
      return LOOKUP_REFUSED_TAG;
    default:
      return VT_EMPTY;
  }
}

HRESULT WriteAnswer(const ComponentAnswer* answer, VARIANT* result) {
  result->vt = VT_EMPTY;
  switch (answer->kind) {
    case kAnswerText: {
      result->vt = VT_BSTR;
      AnswerStep(NULL, NULL);
      result->bstrVal = NeverAllocated();
      AnswerStep(NULL, NULL);
      BSTR text = SysAllocStringLen(answer->text, answer->textLength);
      if (text == NULL) {
        result->vt = VT_EMPTY;
        return E_OUTOFMEMORY;
      }
      AnswerStep(text, NULL);
      result->bstrVal = text;
      AnswerStep(text, NULL);
      return S_OK;
    }
    case kAnswerNullText:
      result->vt = VT_BSTR;
      AnswerStep(NULL, NULL);
      result->bstrVal = NULL;
      AnswerStep(NULL, NULL);
      return S_OK;
    case kAnswerNewObject:
    case kAnswerFaultingObject: {
      Component* made = (Component*)NewComponent(answer->kind == kAnswerFaultingObject);
      if (made == NULL) {
        return E_OUTOFMEMORY;
      }
      AnswerStep(NULL, made);
      result->vt = VT_DISPATCH;
      AnswerStep(NULL, made);
      result->pdispVal = &made->dispatch;
      AnswerStep(NULL, made);
      return S_OK;
    }
    case kAnswerObjectArray:
      if (answer->integer < 1 || answer->integer > ARM64_MOST_ARRAY_ELEMENTS) {
        return E_INVALIDARG;
      }
      return WriteObjectArray((ULONG)answer->integer, result);
    default:
      result->vt = PlainTag(answer->kind);
      AnswerStep(NULL, NULL);
      result->llVal = 0;
      result->lVal = answer->integer;
      AnswerStep(NULL, NULL);
      return S_OK;
  }
}
