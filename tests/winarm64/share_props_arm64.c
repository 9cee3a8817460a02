// The arm64 lane's ShareProps component: an in-process IDispatch with one member,
// GetProperty(processId, name), built with no C runtime. What it does when asked is chosen by
// the host (share_props_behaviour.h): it answers, or faults in one of the ways the frame around
// every call into it must contain, or answers and misbehaves as a row of the shared answer or
// LogStatus table says, or faults after a chosen step of its own work as a row of the
// fault-point table says (share_props_fault_points.h, share_props_leftovers.c). It counts what
// it saw for the host (ReadSharePropsTally).
#define COBJMACROS
#include <windows.h>
#include <oleauto.h>

#include "share_props_behaviour.h"
#include "share_props_component.h"
#include "share_props_fault_points.h"
#include "tests/lookup/answer_rows.h"
#include "tests/lookup/sub_id_rows.h"

// Its class, as registered in the lane's prefix (tests/winarm64/CMakeLists.txt).
static const CLSID kComponentClass = {
    0xacb15f76, 0x5474, 0x43f6, {0x80, 0x28, 0x8d, 0xa2, 0x2a, 0x96, 0x5a, 0xfe}};
// The interfaces it is asked for, by their documented identities.
static const IID kIUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
static const IID kIDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
static const IID kIClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
enum { kGetPropertyId = 1 };

static BOOL SameGuid(REFGUID a, REFGUID b) {
  const unsigned char* x = (const unsigned char*)a;
  const unsigned char* y = (const unsigned char*)b;
  for (int i = 0; i < (int)sizeof(GUID); ++i) {
    if (x[i] != y[i]) {
      return FALSE;
    }
  }
  return TRUE;
}

static BOOL SameWide(const WCHAR* a, const WCHAR* b) {
  while (*a != L'\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// The behaviour the host chose, as ARM64_SHARE_PROPS_BEHAVIOUR holds it; empty when unset or
// too long to be one.
static void ReadBehaviour(char* value, DWORD size) {
  DWORD length = GetEnvironmentVariableA(ARM64_SHARE_PROPS_BEHAVIOUR, value, size);
  if (length == 0 || length >= size) {
    value[0] = '\0';
  }
}

static BOOL BehaviourIs(const char* behaviour) {
  char value[32];
  ReadBehaviour(value, sizeof value);
  for (DWORD i = 0; value[i] == behaviour[i]; ++i) {
    if (value[i] == '\0') {
      return TRUE;
    }
  }
  return FALSE;
}

// The index after prefix when the behaviour is prefix followed by a decimal index below
// count, else -1.
static int RowIndex(const char* prefix, unsigned count) {
  char value[32];
  ReadBehaviour(value, sizeof value);
  int at = 0;
  for (; prefix[at] != '\0'; ++at) {
    if (value[at] != prefix[at]) {
      return -1;
    }
  }
  if (value[at] == '\0') {
    return -1;
  }
  unsigned index = 0;
  for (; value[at] != '\0'; ++at) {
    if (value[at] < '0' || value[at] > '9' || index >= count) {
      return -1;
    }
    index = index * 10 + (unsigned)(value[at] - '0');
  }
  return index < count ? (int)index : -1;
}

static const AnswerRow* ChosenAnswerRow(void) {
  int index = RowIndex(ARM64_ANSWER_ROW, sizeof kAnswerRows / sizeof kAnswerRows[0]);
  return index < 0 ? NULL : &kAnswerRows[index];
}

static const SubIdRow* ChosenSubIdRow(void) {
  int index = RowIndex(ARM64_SUB_ID_ROW, sizeof kSubIdRows / sizeof kSubIdRows[0]);
  return index < 0 ? NULL : &kSubIdRows[index];
}

static unsigned ChosenMisbehaviour(void) {
  const AnswerRow* row = ChosenAnswerRow();
  return row != NULL ? row->misbehaviour : 0;
}

// What the host reads through ReadSharePropsTally. Hosts look up from one thread at a time.
static SharePropsTally tally;

static void TallyInvoke(LONG object, const WCHAR* name, BOOL rightArguments) {
  LONG at = tally.invokes++;
  if (!rightArguments) {
    ++tally.wrongArguments;
  }
  if (at >= ARM64_TALLIED_INVOKES) {
    return;
  }
  tally.askedObject[at] = object;
  int i = 0;
  for (; name != NULL && name[i] != L'\0' && i < ARM64_TALLIED_NAME_LENGTH - 1; ++i) {
    tally.asked[at][i] = name[i];
  }
  tally.asked[at][i] = L'\0';
}

void WINAPI ReadSharePropsTally(SharePropsTally* out) {
  *out = tally;
  LONG live = tally.live;
  SharePropsTally fresh = {0};
  tally = fresh;
  tally.live = live;
}

// A write through null that the compiler must emit as written.
void WriteThroughNull(void) {
  volatile LONG* volatile nowhere = NULL;
  *nowhere = 1;
}

static void FaultAfterChangingFpcr(void) {
  unsigned long long fpcr = ARM64_COMPONENT_FPCR;
  __asm__ volatile("msr fpcr, %0" : : "r"(fpcr));
  WriteThroughNull();
}

// As an MSVC-ABI C++ throw raises it: the magic number, the object, its type's description
// and (64-bit) the image they are relative to. Nothing here is a real object: only the frame
// sees this exception, and it must not look inside.
static void RaiseCxxException(void) {
  ULONG_PTR arguments[4] = {ARM64_CXX_EXCEPTION_MAGIC, 0, 0, 0};
  RaiseException(ARM64_CXX_EXCEPTION_CODE, EXCEPTION_NONCONTINUABLE, 4, arguments);
}

// The fault after a step, when it is the chosen one.
static void Step(void) {
  if (TakeStep()) {
    WriteThroughNull();
  }
}

static HRESULT STDMETHODCALLTYPE QueryInterface(IDispatch* self, REFIID iid, void** object) {
  if (object == NULL) {
    return E_POINTER;
  }
  Step();  // the interface looked up
  if (SameGuid(iid, &kIUnknown) || SameGuid(iid, &kIDispatch)) {
    *object = self;
    IDispatch_AddRef(self);
    return S_OK;
  }
  *object = NULL;
  return E_NOINTERFACE;
}

static ULONG STDMETHODCALLTYPE AddRef(IDispatch* self) {
  CountAddRef();
  return (ULONG)InterlockedIncrement(&((Component*)self)->references);
}

void DestroyComponent(Component* component) {
  if (component->array >= 0) {
    ElementGone(component->array, component->slot);
  }
  HeapFree(GetProcessHeap(), 0, component);
  --tally.live;
}

// Only the last Release runs as steps: counted down to nothing, then destroyed.
static ULONG STDMETHODCALLTYPE Release(IDispatch* self) {
  Component* component = (Component*)self;
  CountRelease();
  ElementReleased(component);
  LONG left = InterlockedDecrement(&component->references);
  if (left != 0) {
    return (ULONG)left;
  }
  if (TakeStep()) {
    OrphanObject(component, 0);  // never destroyed
    ElementFaulted(component->array, component);
    WriteThroughNull();
  }
  BOOL faults = component->faultsOnRelease;
  int array = component->array;
  DestroyComponent(component);
  if (TakeStep() || faults) {
    ElementFaulted(array, NULL);
    WriteThroughNull();
  }
  return 0;
}

static HRESULT STDMETHODCALLTYPE GetTypeInfoCount(IDispatch* self, UINT* count) {
  (void)self;
  *count = 0;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE GetTypeInfo(IDispatch* self, UINT index, LCID locale,
                                             ITypeInfo** info) {
  (void)self;
  (void)index;
  (void)locale;
  *info = NULL;
  return E_NOTIMPL;
}

static HRESULT STDMETHODCALLTYPE GetIDsOfNames(IDispatch* self, REFIID iid, LPOLESTR* names,
                                               UINT count, LCID locale, DISPID* ids) {
  (void)self;
  (void)iid;
  (void)locale;
  if (count != 1) {
    return E_INVALIDARG;
  }
  BOOL known =
      !(ChosenMisbehaviour() & kComponentForgetsMembers) && SameWide(names[0], L"GetProperty");
  ids[0] = known ? kGetPropertyId : DISPID_UNKNOWN;
  Step();
  return known ? S_OK : DISP_E_UNKNOWNNAME;
}

// The floating-point step: FPCR as the component computes with it; when the fault is to
// follow, it comes with FPCR so, else FPCR is put back before the component goes on.
static void FpcrStep(void) {
  unsigned long long fpcr;
  unsigned long long changed = ARM64_COMPONENT_FPCR;
  __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
  __asm__ volatile("msr fpcr, %0" : : "r"(changed));
  Step();
  __asm__ volatile("msr fpcr, %0" : : "r"(fpcr));
}

// A fault-point row's answers: the row's name and SubID as it says, VT_EMPTY for the rest.
static HRESULT AnswerFaultPointRow(const FaultPointRow* row, const WCHAR* name, VARIANT* result) {
  FpcrStep();
  const ComponentAnswer empty = ANSWER_EMPTY;
  const ComponentAnswer* answer = SameWide(name, row->wide)  ? &row->answer
                                  : SameWide(name, L"SubID") ? &row->subId
                                                             : &empty;
  return WriteAnswer(answer, result);
}

// GetProperty(processId, name): the arguments come last to first, the name a BSTR, the
// process the caller's own.
static HRESULT STDMETHODCALLTYPE Invoke(IDispatch* self, DISPID member, REFIID iid, LCID locale,
                                        WORD flags, DISPPARAMS* parameters, VARIANT* result,
                                        EXCEPINFO* exception, UINT* badArgument) {
  (void)iid;
  (void)locale;
  (void)exception;
  (void)badArgument;
  if (member != kGetPropertyId || !(flags & DISPATCH_METHOD) || result == NULL) {
    return DISP_E_MEMBERNOTFOUND;
  }
  BOOL rightArguments = parameters->cArgs == 2 && parameters->rgvarg[0].vt == VT_BSTR &&
                        parameters->rgvarg[1].vt == VT_I4 &&
                        parameters->rgvarg[1].lVal == (LONG)GetCurrentProcessId();
  TallyInvoke(((Component*)self)->id, rightArguments ? parameters->rgvarg[0].bstrVal : NULL,
              rightArguments);
  if (!rightArguments) {
    return DISP_E_TYPEMISMATCH;
  }
  const WCHAR* name = parameters->rgvarg[0].bstrVal;
  const FaultPointRow* faultPointRow = ChosenFaultPointRow();
  if (faultPointRow != NULL) {
    return AnswerFaultPointRow(faultPointRow, name, result);
  }
  if (BehaviourIs(ARM64_ACCESS_VIOLATION)) {
    WriteThroughNull();
  } else if (BehaviourIs(ARM64_RAISE)) {
    RaiseException(ARM64_RAISED_CODE, 0, 0, NULL);
  } else if (BehaviourIs(ARM64_CXX_RAISE)) {
    RaiseCxxException();
  } else if (BehaviourIs(ARM64_FPCR_FAULT)) {
    FaultAfterChangingFpcr();
  }
  result->vt = VT_EMPTY;
  const AnswerRow* answerRow = ChosenAnswerRow();
  const SubIdRow* subIdRow = ChosenSubIdRow();
  if (answerRow != NULL) {
    if (!SameWide(name, WIDE(LOOKUP_ANSWER_PROPERTY))) {
      return S_OK;
    }
    if (answerRow->misbehaviour & kComponentThrows) {
      RaiseException(ARM64_RAISED_CODE, 0, 0, NULL);
    }
    HRESULT written = WriteAnswer(&answerRow->answer, result);
    return FAILED(written) ? written : answerRow->result;
  }
  if (subIdRow != NULL) {
    if (SameWide(name, L"SubID")) {
      return WriteAnswer(&subIdRow->subId, result);
    }
    if (SameWide(name, L"LogStatus")) {
      const ComponentAnswer logStatus = ANSWER_TEXT(LOOKUP_LOG_STATUS_TEXT);
      return WriteAnswer(&logStatus, result);
    }
    return S_OK;
  }
  if (BehaviourIs(ARM64_EMPTY)) {
    return S_OK;
  }
  if (SameWide(name, ARM64_FAILING_NAME)) {
    return DISP_E_EXCEPTION;
  }
  const WCHAR* text = SameWide(name, L"Region")  ? ARM64_REGION
                      : SameWide(name, L"SubID") ? ARM64_SUB_ID
                                                 : NULL;
  if (text != NULL) {
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocString(text);
    return result->bstrVal != NULL ? S_OK : E_OUTOFMEMORY;
  }
  return S_OK;
}

static IDispatchVtbl component_methods = {QueryInterface, AddRef,        Release, GetTypeInfoCount,
                                          GetTypeInfo,    GetIDsOfNames, Invoke};

IDispatch* NewComponent(BOOL faultsOnRelease) {
  Component* made = HeapAlloc(GetProcessHeap(), 0, sizeof *made);
  if (made == NULL) {
    return NULL;
  }
  made->dispatch.lpVtbl = &component_methods;
  made->references = 1;
  made->id = ++tally.created;
  made->faultsOnRelease = faultsOnRelease;
  made->array = -1;
  made->slot = 0;
  ++tally.live;
  return &made->dispatch;
}

static HRESULT STDMETHODCALLTYPE FactoryQueryInterface(IClassFactory* self, REFIID iid,
                                                       void** object) {
  if (SameGuid(iid, &kIUnknown) || SameGuid(iid, &kIClassFactory)) {
    *object = self;
    return S_OK;
  }
  *object = NULL;
  return E_NOINTERFACE;
}

// The factory is a static object: counting its references would change nothing.
static ULONG STDMETHODCALLTYPE FactoryAddRef(IClassFactory* self) {
  (void)self;
  return 2;
}

static ULONG STDMETHODCALLTYPE FactoryRelease(IClassFactory* self) {
  (void)self;
  return 1;
}

static HRESULT STDMETHODCALLTYPE CreateInstance(IClassFactory* self, IUnknown* outer, REFIID iid,
                                                void** object) {
  (void)self;
  ++tally.createInstanceCalls;
  *object = NULL;
  if (outer != NULL) {
    return CLASS_E_NOAGGREGATION;
  }
  const AnswerRow* row = ChosenAnswerRow();
  if (row != NULL && row->creationFailure != S_OK) {
    return row->creationFailure;
  }
  if (!SameGuid(iid, &kIUnknown) && !SameGuid(iid, &kIDispatch)) {
    return E_NOINTERFACE;
  }
  BOOL faultsOnRelease =
      BehaviourIs(ARM64_RELEASE_FAULT) || (ChosenMisbehaviour() & kComponentReleaseFaults);
  IDispatch* made = NewComponent(faultsOnRelease);
  if (made == NULL) {
    return E_OUTOFMEMORY;
  }
  // Its own steps, as the scripted component's creation: the object made, then its pointer
  // written; a fault after either leaves the object the component's.
  AnswerStep(NULL, (Component*)made);
  *object = made;
  AnswerStep(NULL, (Component*)made);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE LockServer(IClassFactory* self, BOOL lock) {
  (void)self;
  (void)lock;
  return S_OK;
}

static IClassFactoryVtbl factory_methods = {FactoryQueryInterface, FactoryAddRef, FactoryRelease,
                                            CreateInstance, LockServer};
static IClassFactory factory = {&factory_methods};

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (!SameGuid(clsid, &kComponentClass)) {
    *object = NULL;
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  ++tally.classObjectRequests;
  return FactoryQueryInterface(&factory, iid, object);
}

// Stays loaded: the lane's host processes are short.
HRESULT WINAPI DllCanUnloadNow(void) { return S_FALSE; }

BOOL WINAPI ComponentDllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}
