// The scripted component as an in-process COM server (scripted_share_props.dll): COM loads
// it by its registration, calls DllGetClassObject and asks the class factory for objects.
// The objects themselves are the host's: the host hands the server a creation hook (for
// instance a scripted::Script's Create) through ScriptedServerConfigure, found with
// GetProcAddress. The server adds what only code inside a real server can do: faults inside
// the class factory, inside Invoke and inside the Release of the objects it hands out.
#pragma once

#include "platform_api.h"

extern "C" {

// Makes an object answering riid with one reference, as IClassFactory::CreateInstance does.
typedef HRESULT (*ScriptedServerCreate)(void* context, REFIID riid, void** object);

enum ScriptedServerFault {
  kScriptedNoFault = 0,
  kScriptedAccessViolation = 1,  // a write to a page without access
  kScriptedRaiseException = 2,   // RaiseException(raisedCode)
  kScriptedStackOverflow = 3,    // recursion until the stack's guard page is hit
  kScriptedMsvcCxxThrow = 4,     // raised as an MSVC-built component's C++ throw
  // The floating-point controls changed (and on x86 the x87 stack filled), then an access
  // violation: the state the component leaves in the CPU when it faults.
  kScriptedFloatingPointFault = 5,
};

struct ScriptedServerConfiguration {
  ScriptedServerCreate create;  // null: the factory answers CLASS_E_CLASSNOTAVAILABLE
  void* context;
  ScriptedServerFault faultInCreateInstance;  // before the hook is asked
  // Objects made from now on fault inside Invoke, before the call reaches the object:
  // on every GetProperty call, or only on those asking for faultingProperty when it isn't
  // empty.
  ScriptedServerFault faultInInvoke;
  WCHAR faultingProperty[64];
  DWORD raisedCode;
  // Objects made from now on fault inside their last Release, once they have gone.
  ScriptedServerFault faultInComponentRelease;
  // Objects that GetProperty answers (VT_DISPATCH) fault inside their last Release, once
  // they have gone.
  ScriptedServerFault faultInAnswerRelease;
};

struct ScriptedServerCounts {
  LONG classObjectRequests;  // DllGetClassObject calls for our CLSID
  LONG createInstanceCalls;
};

// Replaces the configuration and sets the counts to zero.
typedef void (*ScriptedServerConfigureFunction)(const ScriptedServerConfiguration* configuration);
typedef ScriptedServerCounts (*ScriptedServerGetCountsFunction)();

}  // extern "C"

inline constexpr const WCHAR* kScriptedServerModule = L"scripted_share_props.dll";
inline constexpr const char* kScriptedServerConfigure = "ScriptedServerConfigure";
inline constexpr const char* kScriptedServerGetCounts = "ScriptedServerGetCounts";
