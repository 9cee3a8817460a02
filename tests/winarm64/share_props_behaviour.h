// What the arm64 lane's ShareProps component does when it is asked, chosen by the host through
// an environment variable that the component reads at each call, so that one registered
// component serves every row of the host's table.
#pragma once

#define ARM64_SHARE_PROPS_BEHAVIOUR "TARVOLIN_ARM64_SHARE_PROPS"

// The values of ARM64_SHARE_PROPS_BEHAVIOUR; unset or unknown behaves as ARM64_ANSWER.
#define ARM64_ANSWER "answer"                      // see the answers below; others empty
#define ARM64_EMPTY "empty"                        // VT_EMPTY for every name
#define ARM64_ACCESS_VIOLATION "access-violation"  // a write through null inside Invoke
#define ARM64_RAISE "raise"                        // RaiseException inside Invoke
#define ARM64_CXX_RAISE "cxx-raise"                // raised as an MSVC-ABI C++ throw
#define ARM64_FPCR_FAULT "fpcr-fault"              // FPCR changed, then a fault, inside Invoke
#define ARM64_RELEASE_FAULT "release-fault"        // answers, then faults in its last Release

// The component's answers for "Region" and "SubID" (the one that decides "LogStatus"), and
// the name whose GetProperty fails with DISP_E_EXCEPTION, writing nothing.
#define ARM64_REGION L"Nordmark"
#define ARM64_SUB_ID L"super"
#define ARM64_FAILING_NAME L"Broken"
// The code RaiseException uses for ARM64_RAISE: any code of an application's own.
#define ARM64_RAISED_CODE 0xE0417234u
// The code of a C++ throw in MSVC's ABI ("msc" with 0xE0 before it: MSVC's and clang-cl's
// runtimes), and the magic number of its first parameter.
#define ARM64_CXX_EXCEPTION_CODE 0xE06D7363u
#define ARM64_CXX_EXCEPTION_MAGIC 0x19930520u

// FPCR as the component leaves it before its fault: rounding towards zero (RMode 0b11, bits
// 22-23) and flush-to-zero (FZ, bit 24).
#define ARM64_COMPONENT_FPCR ((3ull << 22) | (1ull << 24))

// A row of a table the other lanes run too: ARM64_ANSWER_ROW followed by the row's index in
// kAnswerRows (tests/lookup/answer_rows.h), ARM64_SUB_ID_ROW by its index in kSubIdRows
// (tests/lookup/sub_id_rows.h); the component answers and misbehaves as the row says.
#define ARM64_ANSWER_ROW "answer-row "
#define ARM64_SUB_ID_ROW "sub-id-row "

// What the component saw, for the host to check as the GoogleTest tables check the scripted
// component's records. The host reads it through the component's export ReadSharePropsTally,
// which also starts a new count.
#define ARM64_TALLIED_INVOKES 4
#define ARM64_TALLIED_NAME_LENGTH 16
typedef struct {
  LONG created;         // objects made since the last count: components, and objects answered
  LONG live;            // objects alive now, whenever they were made
  LONG invokes;         // GetProperty calls
  LONG wrongArguments;  // of those, not asked with (this process's ID, a BSTR name)
  // For the first ARM64_TALLIED_INVOKES calls: which object was asked (by creation order
  // from 1 since the last count) and for which name (cut to fit, always terminated).
  LONG askedObject[ARM64_TALLIED_INVOKES];
  WCHAR asked[ARM64_TALLIED_INVOKES][ARM64_TALLIED_NAME_LENGTH];
  LONG classObjectRequests;  // DllGetClassObject calls for its class
  LONG createInstanceCalls;  // calls of its factory's CreateInstance, refused ones too
} SharePropsTally;

typedef void(WINAPI* ReadSharePropsTallyFunction)(SharePropsTally* tally);
