#include "variant_describe.h"

#include <oleauto.h>

#include "host_support.h"

void Append(Text* out, const char* piece) {
  for (; *piece != '\0' && out->length < sizeof out->text - 1; ++piece) {
    out->text[out->length++] = *piece;
  }
  out->text[out->length] = '\0';
}

void AppendChar(Text* out, char c) {
  const char piece[2] = {c, '\0'};
  Append(out, piece);
}

void AppendDecimal(Text* out, LONG value) {
  char digits[12];
  int count = 0;
  unsigned long magnitude = value < 0 ? 0ul - (unsigned long)value : (unsigned long)value;
  do {
    digits[count++] = (char)('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) {
    AppendChar(out, '-');
  }
  while (count > 0) {
    AppendChar(out, digits[--count]);
  }
}

static void AppendHex32(Text* out, ULONG value) {
  Append(out, "0x");
  for (int i = 0; i < 8; ++i) {
    AppendChar(out, "0123456789ABCDEF"[(value >> (28 - 4 * i)) & 0xF]);
  }
}

// An array of objects by its shape, e.g. VT_ARRAY|VT_DISPATCH (2 elements); the elements
// themselves aren't shown.
static void DescribeObjectArray(SAFEARRAY* array, Text* out) {
  Append(out, "VT_ARRAY|VT_DISPATCH (");
  LONG lower = 0;
  LONG upper = 0;
  if (array == NULL) {
    Append(out, "null)");
  } else if (SafeArrayGetDim(array) != 1) {
    AppendDecimal(out, (LONG)SafeArrayGetDim(array));
    Append(out, " dimensions)");
  } else if (FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
             FAILED(SafeArrayGetUBound(array, 1, &upper))) {
    Append(out, "bounds unknown)");
  } else {
    AppendDecimal(out, upper - lower + 1);
    Append(out, upper == lower ? " element" : " elements");
    if (lower != 0) {
      Append(out, " from ");
      AppendDecimal(out, lower);
    }
    AppendChar(out, ')');
  }
}

void Describe(const VARIANT* value, Text* out) {
  switch (value->vt) {
    case VT_EMPTY:
      Append(out, "VT_EMPTY");
      return;
    case VT_NULL:
      Append(out, "VT_NULL");
      return;
    case VT_I4:
      Append(out, "VT_I4 ");
      AppendDecimal(out, value->lVal);
      return;
    case VT_ERROR:
      Append(out, "VT_ERROR ");
      AppendHex32(out, (ULONG)value->scode);
      return;
    case VT_BSTR:
      if (value->bstrVal == NULL) {
        Append(out, "VT_BSTR (null)");
        return;
      }
      Append(out, "VT_BSTR \"");
      for (UINT i = 0; i < SysStringLen(value->bstrVal); ++i) {
        WCHAR c = value->bstrVal[i];
        if (c == L'"' || c == L'\\') {
          AppendChar(out, '\\');
          AppendChar(out, (char)c);
        } else if (c >= 0x20 && c < 0x7F) {
          AppendChar(out, (char)c);
        } else {
          Append(out, "\\x");
          AppendChar(out, "0123456789ABCDEF"[(c >> 4) & 0xF]);
          AppendChar(out, "0123456789ABCDEF"[c & 0xF]);
        }
      }
      AppendChar(out, '"');
      return;
    case VT_DISPATCH:
      Append(out, value->pdispVal != NULL ? "VT_DISPATCH (object)" : "VT_DISPATCH (null)");
      return;
    case VT_ARRAY | VT_DISPATCH:
      DescribeObjectArray(value->parray, out);
      return;
    default:
      Append(out, "VT ");
      AppendDecimal(out, value->vt);
      Append(out, " (not shown)");
      return;
  }
}

BOOL SameText(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

void CheckAnswer(const char* label, const Text* got, const char* expected) {
  Text what = {{0}, 0};
  Append(&what, "the host gets ");
  Append(&what, expected);
  Check(SameText(got->text, expected), label, what.text);
  if (!SameText(got->text, expected)) {
    Say("        got ");
    Say(got->text);
    Say("\n");
  }
}

void CheckCount(const char* label, const char* what, LONG got, LONG expected) {
  Text line = {{0}, 0};
  Append(&line, what);
  Append(&line, ": ");
  AppendDecimal(&line, expected);
  Check(got == expected, label, line.text);
  if (got != expected) {
    Say("        counted ");
    Text count = {{0}, 0};
    AppendDecimal(&count, got);
    Say(count.text);
    Say("\n");
  }
}
