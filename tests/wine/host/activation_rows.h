// Activation that gives the host nothing of the component: what the host gets, and how far COM
// got into the component's DLL. Written in the common subset of C and C++: host_test.cpp's
// ActivationTest (wine, wine32) counts through the scripted server, the arm64 lane's
// tests/winarm64/host.c through its component's tally.
#pragma once

#include "platform_api.h"

#define ACTIVATION_PROPERTY "Region"
#define ACTIVATION_DEFAULT 5
#define ACTIVATION_REFUSAL E_ACCESSDENIED

typedef enum {
  kActivationRefused,       // the component's factory refuses creation with ACTIVATION_REFUSAL
  kActivationUnregistered,  // the ProgID is out of the registry
  kActivationWithoutCom,    // the host asks from a thread that never initialised COM
} ActivationKind;

#define ACTIVATION_NOT_COUNTED (-1)

typedef struct {
  const char* label;
  ActivationKind kind;
  const char* expected;  // what the host gets, as DescribeVariant writes it
  // DllGetClassObject calls, and the factory's CreateInstance calls; ACTIVATION_NOT_COUNTED
  // where the row says nothing of them.
  long classObjectRequests;
  long createInstanceCalls;
} ActivationRow;

static const ActivationRow kActivationRows[] = {
    {"RefusedCreationReachedTheServersFactoryOnce", kActivationRefused, "VT_I4 5",
     ACTIVATION_NOT_COUNTED, 1},
    {"AnUnregisteredProgIdActivatesNothing", kActivationUnregistered, "VT_I4 5", 0, 0},
    {"AThreadWithoutComIsInNoApartmentAndActivatesNothing", kActivationWithoutCom, "VT_I4 5",
     ACTIVATION_NOT_COUNTED, 0},
};

// On the thread of kActivationWithoutCom, before it asks: COM knows of no apartment there.
static inline const char* CheckThreadIsInNoApartment(void) {
  APTTYPE type;
  APTTYPEQUALIFIER qualifier;
  return CoGetApartmentType(&type, &qualifier) == CO_E_NOTINITIALIZED
             ? 0
             : "the thread without COM is in an apartment";
}
