// What the arm64 lane's table hosts share besides host_support.h: a short text built without a
// runtime, a VARIANT described as tools/query/variant_text.cpp describes it (the tags the
// shared tables expect), and checks that print what they got when it differs.
#pragma once

#include <windows.h>

// A short text built piece by piece, cut to fit and always terminated.
typedef struct {
  char text[160];
  unsigned length;
} Text;

void Append(Text* out, const char* piece);
void AppendChar(Text* out, char c);
void AppendDecimal(Text* out, LONG value);

// As DescribeVariant writes the tags these tables expect; quotes, backslashes and characters
// outside printable ASCII (an embedded zero among them) escaped as \xNN.
void Describe(const VARIANT* value, Text* out);

BOOL SameText(const char* a, const char* b);

// The host got expected (what it got is printed when not).
void CheckAnswer(const char* label, const Text* got, const char* expected);
// A count is expected (what was counted is printed when not).
void CheckCount(const char* label, const char* what, LONG got, LONG expected);
