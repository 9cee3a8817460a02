/*
 * Checks the one-line text DescribeVariant gives for a VARIANT and ToUtf8's handling of UTF-16.
 * The cases build their values by hand from a tag, fill in the matching union member and compare
 * the whole text. What a test allocates it also frees, after the text was taken.
 */
#include "tools/query/variant_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvolin::query {
namespace {

// VariantInit promises only the VT_EMPTY tag, so a caller must set the payload of a type whose
// value is shown.
VARIANT Tagged(VARTYPE tag) {
  VARIANT value;
  VariantInit(&value);
  value.vt = tag;
  return value;
}

TEST(VariantText, ScalarsAndErrors) {
  VARIANT i4 = Tagged(VT_I4);
  i4.lVal = -7;
  VARIANT error = Tagged(VT_ERROR);
  error.scode = DISP_E_BADVARTYPE;
  VARIANT boolean = Tagged(VT_BOOL);
  // VARIANT_TRUE is -1, not 1.
  boolean.boolVal = -1;
  VARIANT nullObject = Tagged(VT_DISPATCH);
  nullObject.pdispVal = nullptr;
  struct Case {
    VARIANT value;
    const char* text;
  } cases[] = {
      {Tagged(VT_EMPTY), "VT_EMPTY"},
      {Tagged(VT_NULL), "VT_NULL"},
      {i4, "VT_I4 -7"},
      {error, "VT_ERROR 0x80020008"},
      {boolean, "VT_BOOL true"},
      {nullObject, "VT_DISPATCH (null)"},
      // A type the text doesn't show: its tag, as the VARTYPE number (VT_DATE is 7).
      {Tagged(7), "VT 7 (not shown)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DescribeVariant(c.value), c.text);
  }
}

TEST(VariantText, ArraysShowTheirElementTypeAndShape) {
  // The count takes a plural unless it is 1, and the lower bound is named only when it isn't 0:
  // lower 1 and count 3 give "3 elements from 1".
  struct Case {
    VARTYPE element;
    LONG lower;
    ULONG count;
    const char* text;
  } cases[] = {
      {VT_DISPATCH, 0, 2, "VT_ARRAY|VT_DISPATCH (2 elements)"},
      {VT_BSTR, 0, 1, "VT_ARRAY|VT_BSTR (1 element)"},
      {VT_I4, 1, 3, "VT_ARRAY|VT_I4 (3 elements from 1)"},
      {VT_UNKNOWN, -2, 0, "VT_ARRAY|VT_UNKNOWN (0 elements from -2)"},
  };
  for (const Case& c : cases) {
    VARIANT value = Tagged(static_cast<VARTYPE>(VT_ARRAY | c.element));
    value.parray = SafeArrayCreateVector(c.element, c.lower, c.count);
    ASSERT_NE(value.parray, nullptr) << c.text;
    EXPECT_EQ(DescribeVariant(value), c.text);
    // The tag includes VT_ARRAY, so this frees the array too.
    EXPECT_EQ(VariantClear(&value), S_OK);
  }
  VARIANT none = Tagged(static_cast<VARTYPE>(VT_ARRAY | VT_DISPATCH));
  none.parray = nullptr;
  EXPECT_EQ(DescribeVariant(none), "VT_ARRAY|VT_DISPATCH (null)");
}

TEST(VariantText, StringsAreQuotedOnOneLineInUtf8) {
  struct Case {
    const OLECHAR* text;
    const char* shown;
  } cases[] = {
      {WIDE("eu-west"), "VT_BSTR \"eu-west\""},
      {WIDE(""), "VT_BSTR \"\""},
      {WIDE("a\"b\\c"), "VT_BSTR \"a\\\"b\\\\c\""},
      {WIDE("line\nbreak"), "VT_BSTR \"line\\x0Abreak\""},
      {WIDE("caf\u00e9 \u20ac"), "VT_BSTR \"caf\xC3\xA9 \xE2\x82\xAC\""},
  };
  for (const Case& c : cases) {
    VARIANT value = Tagged(VT_BSTR);
    // An empty text still allocates a BSTR of length 0, shown as two quotes; only the null pointer
    // below is shown as (null).
    value.bstrVal = SysAllocString(c.text);
    EXPECT_EQ(DescribeVariant(value), c.shown);
    VariantClear(&value);
  }
  VARIANT nullString = Tagged(VT_BSTR);
  nullString.bstrVal = nullptr;
  EXPECT_EQ(DescribeVariant(nullString), "VT_BSTR (null)");
}

TEST(VariantText, SurrogatePairsAndStrayHalves) {
  // 0xD83D and 0xDE00 combine to 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four bytes in UTF-8.
  const OLECHAR pair[] = {0xD83D, 0xDE00, 0};
  const OLECHAR stray[] = {'a', 0xDC00, 'b', 0};
  BSTR paired = SysAllocString(pair);
  BSTR unpaired = SysAllocString(stray);
  EXPECT_EQ(ToUtf8(paired), "\xF0\x9F\x98\x80");
  // The lone half becomes U+FFFD and the b after it survives. The literal is split because \xBD
  // followed by b would be read as one longer hex escape.
  EXPECT_EQ(ToUtf8(unpaired),
            "a\xEF\xBF\xBD"
            "b");
  SysFreeString(paired);
  SysFreeString(unpaired);
}

}  // namespace
}  // namespace tarvolin::query
