// The platform behaviour the library is built on. These run against the stand-in natively and
// against the platform's own runtime on Windows, so a difference between the two shows here.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/scripted_component.h"
#include "tests/support/test_values.h"

namespace {

using scripted::ClearedVariant;
using scripted::kRefusedTag;
using scripted::Narrow;

TEST(PlatformStringsTest, LengthPrefixAndTerminator) {
  const BSTR room = SysAllocStringLen(nullptr, 5);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(SysStringLen(room), 5u);
  EXPECT_EQ(SysStringByteLen(room), 10u);
  EXPECT_EQ(room[5], 0);
  SysFreeString(room);

  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);
}

TEST(PlatformVariantsTest, CopyOfANullStringIsAnEmptyString) {
  VARIANT source = scripted::MakeVariant(VT_BSTR);
  source.bstrVal = nullptr;
  ClearedVariant copy;
  ASSERT_EQ(VariantCopy(&copy.value, &source), S_OK);
  ASSERT_EQ(copy.value.vt, VT_BSTR);
  ASSERT_NE(copy.value.bstrVal, nullptr);
  EXPECT_EQ(SysStringByteLen(copy.value.bstrVal), 0u);
}

TEST(PlatformVariantsTest, ScalarsAndReferencesCopyAsTheyAre) {
  // Defaults a host may well pass: each must copy unchanged, not come back refused.
  LONG referenced = 5;
  const VARTYPE tags[] = {VT_CY,  VT_DATE, VT_I1,   VT_UI2, VT_UI4,
                          VT_UI8, VT_INT,  VT_UINT, VT_I8,  static_cast<VARTYPE>(VT_I4 | VT_BYREF)};
  for (const VARTYPE tag : tags) {
    VARIANT source = scripted::MakeVariant(tag);
    source.llVal = 0;
    if (tag == (VT_I4 | VT_BYREF)) {
      source.byref = &referenced;
    } else {
      source.lVal = 1234;
    }
    ClearedVariant copy;
    ASSERT_EQ(VariantCopy(&copy.value, &source), S_OK) << "tag " << tag;
    EXPECT_EQ(copy.value.vt, tag);
    EXPECT_EQ(copy.value.llVal, source.llVal) << "tag " << tag;
  }
}

TEST(PlatformVariantsTest, ARefusedTagLeavesBothValuesAsTheyWere) {
  VARIANT refused = scripted::MakeVariant(kRefusedTag, 77);
  ClearedVariant destination(scripted::TextVariant("kept"));
  const BSTR kept = destination.value.bstrVal;

  EXPECT_EQ(VariantCopy(&destination.value, &refused), DISP_E_BADVARTYPE);
  EXPECT_EQ(destination.value.vt, VT_BSTR);
  EXPECT_EQ(destination.value.bstrVal, kept);
  EXPECT_EQ(Narrow(destination.value.bstrVal), "kept");

  EXPECT_EQ(VariantClear(&refused), DISP_E_BADVARTYPE);
  EXPECT_EQ(refused.vt, kRefusedTag);
  EXPECT_EQ(refused.lVal, 77);
}

TEST(PlatformVariantsTest, CopyAndClearCountReferences) {
  auto script = std::make_shared<scripted::Script>();
  VARIANT original = scripted::MakeVariant(VT_DISPATCH);
  original.pdispVal = script->NewDispatch();
  ASSERT_NE(original.pdispVal, nullptr);
  {
    ClearedVariant copy;
    ASSERT_EQ(VariantCopy(&copy.value, &original), S_OK);
    EXPECT_EQ(copy.value.pdispVal, original.pdispVal);
    EXPECT_EQ(script->Counts().addRefs, 1);
  }
  EXPECT_EQ(script->Counts().releases, 1);
  ASSERT_EQ(VariantClear(&original), S_OK);
  EXPECT_EQ(original.vt, VT_EMPTY);
  EXPECT_EQ(script->Counts().live, 0);

  // A null interface copies and clears without anything to count.
  VARIANT none = scripted::MakeVariant(VT_UNKNOWN);
  none.punkVal = nullptr;
  ClearedVariant copy;
  EXPECT_EQ(VariantCopy(&copy.value, &none), S_OK);
  EXPECT_EQ(copy.value.vt, VT_UNKNOWN);
  EXPECT_EQ(copy.value.punkVal, nullptr);
}

TEST(PlatformTextTest, WideningCountsAndFills) {
  // -1: zero-terminated, the terminator counted and converted.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "super", -1, nullptr, 0), 6);
  OLECHAR wide[6] = {1, 1, 1, 1, 1, 1};
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "super", -1, wide, 6), 6);
  EXPECT_EQ(Narrow(std::basic_string<OLECHAR>(wide, 5)), "super");
  EXPECT_EQ(wide[5], 0);
  // An explicit length converts exactly that many bytes.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "super", 3, wide, 6), 3);
  // Too small a buffer is a failure.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "super", -1, wide, 5), 0);
}

TEST(PlatformTextTest, NarrowComparisonIsCaseSensitiveAndNullSafe) {
  EXPECT_EQ(lstrcmpA("LogStatus", "LogStatus"), 0);
  EXPECT_NE(lstrcmpA("logstatus", "LogStatus"), 0);
  EXPECT_NE(lstrcmpA("LOGSTATUS", "LogStatus"), 0);
  EXPECT_NE(lstrcmpA("LogStatus ", "LogStatus"), 0);
  EXPECT_EQ(lstrcmpA(nullptr, nullptr), 0);
  EXPECT_LT(lstrcmpA(nullptr, "LogStatus"), 0);
  EXPECT_GT(lstrcmpA("LogStatus", nullptr), 0);
  EXPECT_EQ(lstrlenA(nullptr), 0);
  EXPECT_EQ(lstrlenA("SubID"), 5);
}

TEST(PlatformGuidTest, InterfaceIdentifiersHaveThePlatformsValues) {
  EXPECT_EQ(IID_IDispatch.Data1, 0x00020400u);
  EXPECT_EQ(IID_IUnknown.Data1, 0u);
  EXPECT_EQ(IID_IUnknown.Data4[0], 0xC0);
  EXPECT_EQ(IID_IUnknown.Data4[7], 0x46);
  EXPECT_FALSE(IsEqualGUID(IID_IUnknown, IID_NULL));
  EXPECT_FALSE(IsEqualGUID(IID_IUnknown, IID_IDispatch));
  EXPECT_TRUE(IsEqualGUID(IID_IDispatch, IID_IDispatch));
}

}  // namespace
