// The arm64 lane's ShareProps component: an in-process IDispatch with one member,
// GetProperty(processId, name), built with no C runtime. What it does when asked is chosen by
// the host (share_props_behaviour.h): it answers, or faults in one of the ways the frame around
// every call into it must contain.
#define COBJMACROS
#include <windows.h>
#include <oleauto.h>

#include "share_props_behaviour.h"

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

static BOOL BehaviourIs(const char* behaviour) {
  char value[32];
  DWORD length = GetEnvironmentVariableA(ARM64_SHARE_PROPS_BEHAVIOUR, value, sizeof value);
  if (length == 0 || length >= sizeof value) {
    return FALSE;
  }
  for (DWORD i = 0; i <= length; ++i) {
    if (value[i] != behaviour[i]) {
      return FALSE;
    }
  }
  return TRUE;
}

// A write through null that the compiler must emit as written.
static void WriteThroughNull(void) {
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

typedef struct {
  IDispatch dispatch;
  LONG references;
} Component;

static HRESULT STDMETHODCALLTYPE QueryInterface(IDispatch* self, REFIID iid, void** object) {
  if (object == NULL) {
    return E_POINTER;
  }
  if (SameGuid(iid, &kIUnknown) || SameGuid(iid, &kIDispatch)) {
    *object = self;
    IDispatch_AddRef(self);
    return S_OK;
  }
  *object = NULL;
  return E_NOINTERFACE;
}

static ULONG STDMETHODCALLTYPE AddRef(IDispatch* self) {
  return (ULONG)InterlockedIncrement(&((Component*)self)->references);
}

static ULONG STDMETHODCALLTYPE Release(IDispatch* self) {
  LONG left = InterlockedDecrement(&((Component*)self)->references);
  if (left == 0) {
    HeapFree(GetProcessHeap(), 0, self);
    if (BehaviourIs(ARM64_RELEASE_FAULT)) {
      WriteThroughNull();
    }
  }
  return (ULONG)left;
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
  if (!SameWide(names[0], L"GetProperty")) {
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  ids[0] = kGetPropertyId;
  return S_OK;
}

// GetProperty(processId, name): the arguments come last to first, the name a BSTR, the
// process the caller's own.
static HRESULT STDMETHODCALLTYPE Invoke(IDispatch* self, DISPID member, REFIID iid, LCID locale,
                                        WORD flags, DISPPARAMS* parameters, VARIANT* result,
                                        EXCEPINFO* exception, UINT* badArgument) {
  (void)self;
  (void)iid;
  (void)locale;
  (void)exception;
  (void)badArgument;
  if (member != kGetPropertyId || !(flags & DISPATCH_METHOD) || result == NULL) {
    return DISP_E_MEMBERNOTFOUND;
  }
  if (parameters->cArgs != 2 || parameters->rgvarg[0].vt != VT_BSTR ||
      parameters->rgvarg[1].vt != VT_I4 ||
      parameters->rgvarg[1].lVal != (LONG)GetCurrentProcessId()) {
    return DISP_E_TYPEMISMATCH;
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
  if (BehaviourIs(ARM64_EMPTY)) {
    return S_OK;
  }
  const WCHAR* name = parameters->rgvarg[0].bstrVal;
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
  *object = NULL;
  if (outer != NULL) {
    return CLASS_E_NOAGGREGATION;
  }
  Component* made = HeapAlloc(GetProcessHeap(), 0, sizeof *made);
  if (made == NULL) {
    return E_OUTOFMEMORY;
  }
  made->dispatch.lpVtbl = &component_methods;
  made->references = 1;
  HRESULT result = QueryInterface(&made->dispatch, iid, object);
  Release(&made->dispatch);
  return result;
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
