// The LogStatus table: "LogStatus" in a process whose SubID is exactly LOOKUP_TEST_DECIDING_SUB_ID
// is answered with VT_I4 1 without asking the component for it; any other SubID and the
// component is asked for "LogStatus" too, and its answer (LOOKUP_LOG_STATUS_TEXT) passes.
// The host's default is VT_I4 LOOKUP_SUB_ID_DEFAULT.
//
// One table for every lane: log_status_test.cpp runs it against the scripted component
// (natively and under Wine), tests/winarm64/lookup_tables.c against the arm64 lane's
// runtime-less component through the real ARM64 Tarvolin.DLL. Written in the common subset of
// C and C++.
#pragma once

#include "tests/lookup/component_answer.h"
#include "tests/lookup/log_status_table.h"

#define LOOKUP_LOG_STATUS_TEXT "from component"
#define LOOKUP_SUB_ID_DEFAULT 42

// What the host gets, as DescribeVariant writes it: decided, or the component's answer.
#define LOOKUP_DECIDED_TEXT "VT_I4 1"
#define LOOKUP_ASKED_TEXT "VT_BSTR \"from component\""

typedef struct {
  const char* label;
  ComponentAnswer subId;  // what the component answers for "SubID"
  int decides;            // the SubID decides: "LogStatus" is never asked
} SubIdRow;

static const SubIdRow kSubIdRows[] = {
    {"Super", ANSWER_TEXT(LOOKUP_TEST_DECIDING_SUB_ID), 1},
    {"Capitalised", ANSWER_TEXT("Super"), 0},
    {"Capitals", ANSWER_TEXT("SUPER"), 0},
    {"TrailingBlank", ANSWER_TEXT("super "), 0},
    {"LeadingBlank", ANSWER_TEXT(" super"), 0},
    {"Longer", ANSWER_TEXT("superb"), 0},
    {"Shorter", ANSWER_TEXT("supe"), 0},
    {"TrailingZero", ANSWER_TEXT("super\0"), 0},
    {"EmptyString", ANSWER_TEXT(""), 0},
    {"NullString", ANSWER_NULL_TEXT, 0},
    {"Empty", ANSWER_EMPTY, 0},
    {"Null", ANSWER_NULL, 0},
    {"Integer", ANSWER_INTEGER(1), 0},
    {"OutOfMemoryError", ANSWER_ERROR(E_OUTOFMEMORY), 0},
};
