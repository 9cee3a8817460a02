// scripted_share_props.dll: an in-process COM server whose objects the host makes (see
// scripted_server.h). Registered under its CLSID (SCRIPTED_SERVER_CLSID) by the Wine prefix's
// set-up.
#include "tests/wine/scripted_server/scripted_server.h"

#include <cwchar>
#include <iterator>
#include <mutex>
#include <new>

#include "tests/wine/fault_containment/floating_point_checks.h"

namespace {

std::mutex configurationLock;
ScriptedServerConfiguration configuration{};
LONG classObjectRequests = 0;
LONG createInstanceCalls = 0;

ScriptedServerConfiguration CurrentConfiguration() {
  const std::lock_guard<std::mutex> lock(configurationLock);
  return configuration;
}

// Deep enough for any stack; the depth only keeps the compiler from calling it endless.
[[gnu::noinline]] unsigned Recurse(unsigned depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth == 0) {
    return frame[0];
  }
  return Recurse(depth - 1) + frame[0];
}
volatile unsigned recursionDepth = 1u << 30;

// A C++ throw as MSVC's runtime raises it: its code ("msc" with 0xE0 before it), the magic
// number, the object, its type's description and (64-bit) the image they are relative to.
// Nothing here is a real object: nothing outside this module may look inside.
constexpr DWORD kMsvcCxxExceptionCode = 0xE06D7363u;
constexpr ULONG_PTR kMsvcCxxExceptionMagic = 0x19930520u;

void RaiseMsvcCxxException() {
  const ULONG_PTR arguments[4] = {kMsvcCxxExceptionMagic, 0, 0, 0};
  RaiseException(kMsvcCxxExceptionCode, EXCEPTION_NONCONTINUABLE, sizeof(void*) == 8 ? 4 : 3,
                 arguments);
}

void Fault(ScriptedServerFault fault, DWORD raisedCode) {
  switch (fault) {
    case kScriptedStackOverflow:
      Recurse(recursionDepth);
      break;
    case kScriptedAccessViolation: {
      // A page of our own that refuses every access: the null page isn't reliably one
      // (Wine may map it, for a process with the rights to).
      static void* const noAccess =
          VirtualAlloc(nullptr, 1, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
      *static_cast<volatile int*>(noAccess) = 1;
      break;
    }
    case kScriptedRaiseException:
      RaiseException(raisedCode, 0, 0, nullptr);
      break;
    case kScriptedMsvcCxxThrow:
      RaiseMsvcCxxException();
      break;
    case kScriptedFloatingPointFault:
      SpoilsFloatingPointThenFaults(nullptr);
      break;
    case kScriptedNoFault:
      break;
  }
}

// Whether a GetProperty call asks for property (the name is the last parameter, rgvarg[0]);
// an empty property stands for every call.
bool Asks(const DISPPARAMS* params, const WCHAR* property) {
  if (property[0] == L'\0') {
    return true;
  }
  return params != nullptr && params->cArgs >= 1 && params->rgvarg != nullptr &&
         params->rgvarg[0].vt == VT_BSTR && params->rgvarg[0].bstrVal != nullptr &&
         std::wcscmp(params->rgvarg[0].bstrVal, property) == 0;
}

// Stands in front of an object made by the host's hook and faults inside Invoke or after its
// last Release. Everything else, reference counting included, goes straight to the object,
// so that the counts the object keeps are the caller's own.
class FaultingDispatch final : public IDispatch {
 public:
  FaultingDispatch(IDispatch* object, const ScriptedServerConfiguration& configuration,
                   ScriptedServerFault faultInRelease)
      : object_(object), configuration_(configuration), faultInRelease_(faultInRelease) {}
  FaultingDispatch(const FaultingDispatch&) = delete;
  FaultingDispatch& operator=(const FaultingDispatch&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) {
      return E_POINTER;
    }
    if (!IsEqualGUID(riid, IID_IDispatch) && !IsEqualGUID(riid, IID_IUnknown)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    *object = static_cast<IDispatch*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return object_->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = object_->Release();
    if (left == 0) {
      const ScriptedServerFault fault = faultInRelease_;
      const DWORD raisedCode = configuration_.raisedCode;
      delete this;
      Fault(fault, raisedCode);
    }
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return object_->GetTypeInfoCount(count);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return object_->GetTypeInfo(index, locale, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* dispIds) override {
    return object_->GetIDsOfNames(riid, names, count, locale, dispIds);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID locale, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                   UINT* argumentError) override {
    if (Asks(params, configuration_.faultingProperty)) {
      Fault(configuration_.faultInInvoke, configuration_.raisedCode);
    }
    const HRESULT invoked =
        object_->Invoke(member, riid, locale, flags, params, result, exception, argumentError);
    if (configuration_.faultInAnswerRelease != kScriptedNoFault && result != nullptr &&
        result->vt == VT_DISPATCH && result->pdispVal != nullptr) {
      // The answer's own object, released by whoever ends up holding it.
      ScriptedServerConfiguration plain{};
      plain.raisedCode = configuration_.raisedCode;
      auto* wrapper = new (std::nothrow)
          FaultingDispatch(result->pdispVal, plain, configuration_.faultInAnswerRelease);
      if (wrapper != nullptr) {
        result->pdispVal = wrapper;
      }
    }
    return invoked;
  }

 private:
  IDispatch* object_;
  ScriptedServerConfiguration configuration_;
  ScriptedServerFault faultInRelease_;
};

bool WrapsObjects(const ScriptedServerConfiguration& configuration) {
  return configuration.faultInInvoke != kScriptedNoFault ||
         configuration.faultInComponentRelease != kScriptedNoFault ||
         configuration.faultInAnswerRelease != kScriptedNoFault;
}

// The one class object; it lives as long as the module, so it counts no references.
class ClassFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) {
      return E_POINTER;
    }
    if (!IsEqualGUID(riid, IID_IClassFactory) && !IsEqualGUID(riid, IID_IUnknown)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (object == nullptr) {
      return E_POINTER;
    }
    *object = nullptr;
    InterlockedIncrement(&createInstanceCalls);
    if (outer != nullptr) {
      return CLASS_E_NOAGGREGATION;
    }
    const ScriptedServerConfiguration current = CurrentConfiguration();
    Fault(current.faultInCreateInstance, current.raisedCode);
    if (current.create == nullptr) {
      return CLASS_E_CLASSNOTAVAILABLE;
    }
    if (!WrapsObjects(current)) {
      return current.create(current.context, riid, object);
    }
    if (!IsEqualGUID(riid, IID_IDispatch) && !IsEqualGUID(riid, IID_IUnknown)) {
      return E_NOINTERFACE;
    }
    void* made = nullptr;
    const HRESULT created = current.create(current.context, IID_IDispatch, &made);
    if (FAILED(created)) {
      return created;
    }
    auto* wrapper = new (std::nothrow)
        FaultingDispatch(static_cast<IDispatch*>(made), current, current.faultInComponentRelease);
    if (wrapper == nullptr) {
      static_cast<IDispatch*>(made)->Release();
      return E_OUTOFMEMORY;
    }
    *object = static_cast<IDispatch*>(wrapper);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

ClassFactory classFactory;

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid,
                                                               void** object) {
  if (object == nullptr) {
    return E_POINTER;
  }
  *object = nullptr;
  CLSID ours;
  if (CLSIDFromString(SCRIPTED_SERVER_CLSID, &ours) != S_OK || !IsEqualCLSID(clsid, ours)) {
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  InterlockedIncrement(&classObjectRequests);
  return classFactory.QueryInterface(riid, object);
}

// Never: the objects come from the host's hook, and the host keeps the module loaded anyway.
__declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }

__declspec(dllexport) void ScriptedServerConfigure(const ScriptedServerConfiguration* next) {
  const std::lock_guard<std::mutex> lock(configurationLock);
  configuration = next != nullptr ? *next : ScriptedServerConfiguration{};
  // Never trust the host's text to be terminated.
  configuration.faultingProperty[std::size(configuration.faultingProperty) - 1] = L'\0';
  InterlockedExchange(&classObjectRequests, 0);
  InterlockedExchange(&createInstanceCalls, 0);
}

__declspec(dllexport) ScriptedServerCounts ScriptedServerGetCounts() {
  return ScriptedServerCounts{InterlockedCompareExchange(&classObjectRequests, 0, 0),
                              InterlockedCompareExchange(&createInstanceCalls, 0, 0)};
}

}  // extern "C"
