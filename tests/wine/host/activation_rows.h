// Activation that gives the host nothing of the component: what the host gets, and how far COM
// got into the component's DLL, which host_test.cpp's ActivationTest counts through the
// scripted server.
#pragma once

#include "platform_api.h"

// A literal: asked as it is, and scripted as the component is asked it (WIDE()).
#define ACTIVATION_PROPERTY "Region"
inline constexpr LONG ACTIVATION_DEFAULT = 5;
inline constexpr HRESULT ACTIVATION_REFUSAL = E_ACCESSDENIED;

enum ActivationKind {
  kActivationRefused,       // the component's factory refuses creation with ACTIVATION_REFUSAL
  kActivationUnregistered,  // the ProgID is out of the registry
  kActivationWithoutCom,    // the host asks from a thread that never initialised COM
};

inline constexpr long ACTIVATION_NOT_COUNTED = -1;

struct ActivationRow {
  const char* label;
  ActivationKind kind;
  const char* expected;  // what the host gets, as DescribeVariant writes it
  // DllGetClassObject calls, and the factory's CreateInstance calls; ACTIVATION_NOT_COUNTED
  // where the row says nothing of them.
  long classObjectRequests;
  long createInstanceCalls;
};

inline constexpr ActivationRow kActivationRows[] = {
    {"RefusedCreationReachedTheServersFactoryOnce", kActivationRefused, "VT_I4 5",
     ACTIVATION_NOT_COUNTED, 1},
    {"AnUnregisteredProgIdActivatesNothing", kActivationUnregistered, "VT_I4 5", 0, 0},
    {"AThreadWithoutComIsInNoApartmentAndActivatesNothing", kActivationWithoutCom, "VT_I4 5",
     ACTIVATION_NOT_COUNTED, 0},
};

// On the thread of kActivationWithoutCom, before it asks: COM knows of no apartment there.
inline const char* CheckThreadIsInNoApartment() {
  APTTYPE type;
  APTTYPEQUALIFIER qualifier;
  return CoGetApartmentType(&type, &qualifier) == CO_E_NOTINITIALIZED
             ? nullptr
             : "the thread without COM is in an apartment";
}
