// The platform behaviour the library is built on. These run against the stand-in natively and
// against the platform's own runtime on Windows, so a difference between the two shows here.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/failing_record.h"
#include "tests/support/scripted_component.h"
#include "tests/support/test_values.h"

namespace {

using scripted::ClearedVariant;
using scripted::kRefusedTag;
using scripted::Narrow;

// With a null source, SysAllocStringLen leaves the five characters unset and writes just the
// terminator, so room[5] is the one character that may be read here. The byte length is 5
// characters of 2 bytes, 10, with the terminator left out of both counts.
TEST(PlatformStringsTest, LengthPrefixAndTerminator) {
  const BSTR room = SysAllocStringLen(nullptr, 5);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(SysStringLen(room), 5u);
  EXPECT_EQ(SysStringByteLen(room), 10u);
  EXPECT_EQ(room[5], 0);
  SysFreeString(room);

  // A null BSTR stands for an empty string: its length reads as 0 and freeing it does nothing, so
  // callers need no null check before these calls.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);
}

// The copy gets an allocated string of length zero, so a null pointer in the source can't be
// recognised in the copy. Code that must tell null from empty has to look before it copies.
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
    // The whole 8-byte slot is zeroed first because lVal fills just 4 bytes of the union, while
    // the comparison below reads all 8 through llVal.
    source.llVal = 0;
    if (tag == (VT_I4 | VT_BYREF)) {
      // VariantCopy copies the pointer and not the LONG behind it, so the copy refers to the same
      // variable and referenced has to outlive both.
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
  // The pointer is kept so that the test can tell an untouched string from one freed and allocated
  // again with the same text.
  const BSTR kept = destination.value.bstrVal;

  // The source's tag has to be checked before the destination is cleared; otherwise a refused copy
  // would already have lost "kept".
  EXPECT_EQ(VariantCopy(&destination.value, &refused), DISP_E_BADVARTYPE);
  EXPECT_EQ(destination.value.vt, VT_BSTR);
  EXPECT_EQ(destination.value.bstrVal, kept);
  EXPECT_EQ(Narrow(destination.value.bstrVal), "kept");

  // A refused clear doesn't reset the value to VT_EMPTY: the tag and the payload 77 both remain.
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
    // The inner scope destroys the copy, and so clears it, before the release is counted, while
    // original still holds its own reference.
    ClearedVariant copy;
    ASSERT_EQ(VariantCopy(&copy.value, &original), S_OK);
    EXPECT_EQ(copy.value.pdispVal, original.pdispVal);
    // The reference an object is created with isn't counted here, so 1 is the copy's AddRef alone.
    // Clearing the copy and then original makes two releases, and the object is gone.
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

// A record copies through its record information: GetSize, a block of that size, a reference
// of the copy's own and RecordCopy into the block; clearing the copy clears its record and
// releases that reference. A copy that fails part-way leaves the destination as far as it
// got, the stand-in's model of the platform (platform/standin/src/records.cpp): GetSize
// failed, the source as it is; RecordCopy failed, the new block and the reference; no record
// information, the source as it is.
TEST(PlatformRecordsTest, ACopyGoesThroughTheRecordInformation) {
  const scripted::FailedCopyShape copies = {"Copies", scripted::RecordFailure::kNone, true, S_OK,
                                            0};
  scripted::RecordDefault source(copies);
  {
    ClearedVariant copy;
    ASSERT_EQ(VariantCopy(&copy.value, const_cast<VARIANT*>(&source.Value())), S_OK);
    EXPECT_EQ(copy.value.vt, VT_RECORD);
    EXPECT_EQ(V_RECORDINFO(&copy.value), &source.Info());
    EXPECT_EQ(source.Info().References(), 2u);
    ASSERT_NE(V_RECORD(&copy.value), nullptr);
    ASSERT_NE(V_RECORD(&copy.value), &source.Record());
    const auto* copied = static_cast<const scripted::SampleRecord*>(V_RECORD(&copy.value));
    EXPECT_EQ(copied->number, 42);
    EXPECT_NE(copied->text, source.Record().text);
    EXPECT_EQ(Narrow(copied->text), "the host's own");
  }
  EXPECT_EQ(source.Info().References(), 1u);
  EXPECT_EQ(source.Info().ClearsOf(&source.Record()), 0);
  EXPECT_TRUE(source.RecordAsMade());
}

TEST(PlatformRecordsTest, AFailedCopyLeavesWhatItGotThatFar) {
  for (const scripted::FailedCopyShape& shape : scripted::kFailedCopyShapes) {
    SCOPED_TRACE(shape.label);
    scripted::RecordDefault source(shape);
    VARIANT left = scripted::MakeVariant(VT_EMPTY);
    EXPECT_EQ(VariantCopy(&left, const_cast<VARIANT*>(&source.Value())), shape.copyFailure);
    EXPECT_EQ(left.vt, VT_RECORD);
    EXPECT_EQ(V_RECORDINFO(&left), V_RECORDINFO(&source.Value()));
    const bool blockMade = shape.failure == scripted::RecordFailure::kRecordCopy;
    if (blockMade) {
      EXPECT_NE(V_RECORD(&left), nullptr);
      EXPECT_NE(V_RECORD(&left), &source.Record());
    } else {
      EXPECT_EQ(V_RECORD(&left), &source.Record());
    }
    EXPECT_EQ(source.Info().References(), 1 + shape.referencesKept);
    EXPECT_EQ(source.Info().ClearsOf(&source.Record()), 0);
    // What was left is not cleared here either: the kept reference is let go of by hand.
    source.DropKept(shape.referencesKept);
  }
}

// An array of objects as a component answers it: a vector of VT_DISPATCH, each element put in
// (the array takes a reference of its own).
class PlatformArraysTest : public testing::Test {
 protected:
  // Runs after every test of this fixture, so a test must have destroyed its arrays and released
  // its objects by the time its body ends.
  void TearDown() override { EXPECT_EQ(script_->Counts().live, 0) << script_->Counts().Text(); }

  // A VT_ARRAY | VT_DISPATCH holding count new objects of script_, each referenced by the
  // array alone.
  VARIANT ObjectArray(ULONG count) {
    VARIANT made = scripted::MakeVariant(VT_ARRAY | VT_DISPATCH);
    made.parray = SafeArrayCreateVector(VT_DISPATCH, 0, count);
    // If the array can't be created the loop is skipped and parray stays null, which is why the
    // tests assert on parray before they use the result.
    for (LONG i = 0; made.parray != nullptr && i < static_cast<LONG>(count); ++i) {
      IDispatch* object = script_->NewDispatch();
      EXPECT_EQ(SafeArrayPutElement(made.parray, &i, object), S_OK);
      // The put has taken a reference for the array, so the creation reference is given up here.
      // Without this the object would outlive the array.
      object->Release();
    }
    return made;
  }

  std::shared_ptr<scripted::Script> script_ = std::make_shared<scripted::Script>();
};

TEST_F(PlatformArraysTest, AVectorHasOneDimensionItsBoundsAndZeroedElements) {
  // Lower bound 3 with 2 elements gives the indices 3 and 4. The non-zero start shows that bounds
  // are reported as given and not counted from 0.
  SAFEARRAY* array = SafeArrayCreateVector(VT_DISPATCH, 3, 2);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(SafeArrayGetDim(array), 1u);
  EXPECT_EQ(array->cbElements, sizeof(IDispatch*));
  EXPECT_NE(array->fFeatures & FADF_DISPATCH, 0);
  EXPECT_EQ(array->cLocks, 0u);
  VARTYPE type = VT_EMPTY;
  EXPECT_EQ(SafeArrayGetVartype(array, &type), S_OK);
  EXPECT_EQ(type, VT_DISPATCH);
  LONG bound = 0;
  EXPECT_EQ(SafeArrayGetLBound(array, 1, &bound), S_OK);
  EXPECT_EQ(bound, 3);
  EXPECT_EQ(SafeArrayGetUBound(array, 1, &bound), S_OK);
  EXPECT_EQ(bound, 4);
  // Dimensions are numbered from 1, so for a vector both 0 and 2 are out of range.
  EXPECT_EQ(SafeArrayGetLBound(array, 2, &bound), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetUBound(array, 0, &bound), DISP_E_BADINDEX);

  void* data = nullptr;
  // Access raises the lock count to 1 and the first unaccess takes it back to 0. The second has no
  // lock left to undo and fails.
  ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
  EXPECT_EQ(array->cLocks, 1u);
  EXPECT_EQ(static_cast<IDispatch**>(data)[0], nullptr);
  EXPECT_EQ(static_cast<IDispatch**>(data)[1], nullptr);
  EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
  EXPECT_EQ(SafeArrayUnaccessData(array), E_UNEXPECTED);  // not locked any more

  // Indices outside the bounds are refused.
  LONG below = 2;
  LONG above = 5;
  IDispatch* object = script_->NewDispatch();
  EXPECT_EQ(SafeArrayPutElement(array, &below, object), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayPutElement(array, &above, object), DISP_E_BADINDEX);
  object->Release();
  // A refused put must not take a reference, or the object would still be live at TearDown.
  EXPECT_EQ(script_->Counts().addRefs, 0);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST_F(PlatformArraysTest, DestroyingReleasesEachObjectOnce) {
  VARIANT objects = ObjectArray(3);
  ASSERT_NE(objects.parray, nullptr);
  EXPECT_EQ(script_->Counts().addRefs, 3);   // the array's own references
  EXPECT_EQ(script_->Counts().releases, 3);  // the ones handed in
  EXPECT_EQ(script_->Counts().live, 3);

  // An element put over another lets go of the one it replaces.
  LONG first = 0;
  IDispatch* replacement = script_->NewDispatch();
  ASSERT_EQ(SafeArrayPutElement(objects.parray, &first, replacement), S_OK);
  replacement->Release();
  // Four objects were created, and the one replaced at index 0 lost its last reference, which
  // leaves three.
  EXPECT_EQ(script_->Counts().live, 3);

  ASSERT_EQ(VariantClear(&objects), S_OK);
  EXPECT_EQ(objects.vt, VT_EMPTY);
  const scripted::ObjectCounts counts = script_->Counts();
  EXPECT_EQ(counts.created, 4);
  EXPECT_EQ(counts.addRefs, 4);
  // Eight releases: four creation references given up after the puts, one for the replaced
  // element, and three when the array is destroyed.
  EXPECT_EQ(counts.releases, 8);
}

// VariantClear refuses to destroy a locked array but lets go of it all the same: the value is
// left VT_EMPTY, and the array stays for whoever locked it to destroy.
TEST_F(PlatformArraysTest, ALockedArrayIsNotDestroyed) {
  VARIANT objects = ObjectArray(1);
  ASSERT_NE(objects.parray, nullptr);
  // VariantClear empties the variant below even though it fails, so this pointer is then the one
  // way left to reach the array.
  SAFEARRAY* const array = objects.parray;
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
  EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(VariantClear(&objects), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(objects.vt, VT_EMPTY);
  EXPECT_EQ(script_->Counts().live, 1);
  // The lock has to go first, since destroying is refused while it is held; the destroy then
  // releases the object.
  ASSERT_EQ(SafeArrayUnaccessData(array), S_OK);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST_F(PlatformArraysTest, CopyIsDeepAndReferencesEveryObjectOnceMore) {
  VARIANT objects = ObjectArray(2);
  ASSERT_NE(objects.parray, nullptr);
  {
    ClearedVariant copy;
    ASSERT_EQ(VariantCopy(&copy.value, &objects), S_OK);
    EXPECT_EQ(copy.value.vt, VT_ARRAY | VT_DISPATCH);
    ASSERT_NE(copy.value.parray, nullptr);
    // The copy is a new array whose elements are the same object pointers: deep for the array,
    // shared for the objects.
    EXPECT_NE(copy.value.parray, objects.parray);
    for (LONG i = 0; i < 2; ++i) {
      IDispatch* original = nullptr;
      IDispatch* copied = nullptr;
      void* data = nullptr;
      ASSERT_EQ(SafeArrayAccessData(objects.parray, &data), S_OK);
      original = static_cast<IDispatch**>(data)[i];
      SafeArrayUnaccessData(objects.parray);
      ASSERT_EQ(SafeArrayAccessData(copy.value.parray, &data), S_OK);
      copied = static_cast<IDispatch**>(data)[i];
      SafeArrayUnaccessData(copy.value.parray);
      // Both pointers are borrowed, with no reference taken, and stay valid after unlocking
      // because the arrays still hold the objects.
      EXPECT_EQ(copied, original) << "element " << i;
    }
    EXPECT_EQ(script_->Counts().addRefs, 4);  // two by the array, two by the copy
  }
  EXPECT_EQ(script_->Counts().live, 2);  // the original still holds them
  ASSERT_EQ(VariantClear(&objects), S_OK);
}

TEST(PlatformArrayStringsTest, StringsArePutAsCopiesAndFreedWithTheArray) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, 2);
  ASSERT_NE(array, nullptr);
  EXPECT_NE(array->fFeatures & FADF_BSTR, 0);
  ClearedVariant text(scripted::TextVariant("eu-west"));
  LONG index = 1;
  // The array stores a string of its own, so text and the array each free theirs. Element 0 is
  // never put and stays null.
  ASSERT_EQ(SafeArrayPutElement(array, &index, text.value.bstrVal), S_OK);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
  const BSTR stored = static_cast<BSTR*>(data)[1];
  EXPECT_EQ(static_cast<BSTR*>(data)[0], nullptr);
  SafeArrayUnaccessData(array);
  EXPECT_NE(stored, text.value.bstrVal);
  EXPECT_EQ(Narrow(stored), "eu-west");

  VARIANT holder = scripted::MakeVariant(VT_ARRAY | VT_BSTR);
  // The array belongs to holder from here on, so clearing holder destroys it together with its
  // strings, and no SafeArrayDestroy follows.
  holder.parray = array;
  ClearedVariant copy;
  ASSERT_EQ(VariantCopy(&copy.value, &holder), S_OK);
  ASSERT_EQ(SafeArrayAccessData(copy.value.parray, &data), S_OK);
  // Unlike object pointers, strings are duplicated when an array is copied, so neither array
  // depends on the other's life.
  EXPECT_NE(static_cast<BSTR*>(data)[1], stored);
  EXPECT_EQ(Narrow(static_cast<BSTR*>(data)[1]), "eu-west");
  SafeArrayUnaccessData(copy.value.parray);
  EXPECT_EQ(VariantClear(&holder), S_OK);
}

TEST(PlatformTextTest, WideningCountsAndFills) {
  // -1: zero-terminated, the terminator counted and converted.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "super", -1, nullptr, 0), 6);
  // Filled with ones so that the zero found at wide[5] must have been written by the conversion. A
  // buffer size of 0, as above, asks for the needed length: 5 letters and the terminator, 6.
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
  // Null equals null and sorts before any string, so these calls can compare names without a check
  // first.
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
  // IID_IUnknown differs from IID_NULL just in Data4, and from IID_IDispatch just in Data1, so the
  // comparison has to cover the whole identifier.
  EXPECT_FALSE(IsEqualGUID(IID_IUnknown, IID_NULL));
  EXPECT_FALSE(IsEqualGUID(IID_IUnknown, IID_IDispatch));
  EXPECT_TRUE(IsEqualGUID(IID_IDispatch, IID_IDispatch));
}

}  // namespace
