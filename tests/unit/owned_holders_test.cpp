// The value holders and the ANSI-to-wide conversion, as any host's process would see them.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "automation/owned_bstr.h"
#include "automation/owned_variant.h"
#include "automation/wide_string.h"
#include "tests/support/failing_record.h"
#include "tests/support/row_names.h"
#include "tests/support/scripted_component.h"
#include "tests/support/test_values.h"

namespace {

using scripted::ClearedVariant;
using scripted::kRefusedTag;
using scripted::Narrow;
using tarvolin::MakeWideString;
using tarvolin::OwnedBstr;
using tarvolin::OwnedVariant;

// Narrow turns a null BSTR and an empty one into the same empty text, so nullString is needed to
// tell the Empty and Null rows apart.
struct TextCase {
  const char* label;
  const char* text;
  bool nullString;
  const char* expected;
};

// Cases print as their label, in test names and failures.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.label; }

class AssignTextTest : public testing::TestWithParam<TextCase> {};

// Null text also gives VT_BSTR, with a null pointer in it, so a reader of the tag sees a string
// for every row.
TEST_P(AssignTextTest, GivesAStringHolderAndNeverAnError) {
  const TextCase& c = GetParam();
  OwnedVariant holder;
  holder.AssignText(c.text);
  ASSERT_EQ(holder.Get().vt, VT_BSTR);
  EXPECT_EQ(holder.Get().bstrVal == nullptr, c.nullString);
  EXPECT_EQ(Narrow(holder.Get().bstrVal), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, AssignTextTest,
                         testing::Values(TextCase{"Empty", "", false, ""},
                                         TextCase{"Null", nullptr, true, ""},
                                         TextCase{"Name", "GetProperty", false, "GetProperty"},
                                         TextCase{"Spaces", " super ", false, " super "}),
                         table_rows::RowName<TextCase>);

// Goes from integer to string, string to string, and string to null. The last step must drop
// "second" yet keep the VT_BSTR tag.
TEST(OwnedVariantTest, AssignReplacesWhatTheHolderHeld) {
  OwnedVariant holder;
  holder.SetInteger(9);
  holder.AssignText("first");
  holder.AssignText("second");
  EXPECT_EQ(Narrow(holder.Get().bstrVal), "second");
  holder.AssignWide(nullptr);
  EXPECT_EQ(holder.Get().vt, VT_BSTR);
  EXPECT_EQ(holder.Get().bstrVal, nullptr);
}

TEST(OwnedVariantTest, AssignWideMakesItsOwnCopy) {
  const BSTR original = SysAllocString(WIDE("eu-west"));
  OwnedVariant holder;
  holder.AssignWide(original);
  ASSERT_EQ(holder.Get().vt, VT_BSTR);
  EXPECT_NE(holder.Get().bstrVal, original);
  // Freed before the holder is read: a holder that had merely kept the pointer would now be
  // reading released memory.
  SysFreeString(original);
  EXPECT_EQ(Narrow(holder.Get().bstrVal), "eu-west");
}

// The zero in the middle tells a copy by length from a copy up to the terminator: the first keeps
// all 3 characters, the second would keep only the 'a'.
TEST(OwnedVariantTest, CopyFromMakesADeepCopyOfAString) {
  const std::basic_string<OLECHAR> withZero = {'a', 0, 'b'};
  ClearedVariant source;
  source.value.vt = VT_BSTR;
  source.value.bstrVal = SysAllocStringLen(withZero.data(), 3);

  OwnedVariant holder;
  holder.CopyFrom(source.value);
  ASSERT_EQ(holder.Get().vt, VT_BSTR);
  EXPECT_NE(holder.Get().bstrVal, source.value.bstrVal);
  EXPECT_EQ(SysStringByteLen(holder.Get().bstrVal), 3 * sizeof(OLECHAR));
  EXPECT_EQ(std::memcmp(holder.Get().bstrVal, withZero.data(), 3 * sizeof(OLECHAR)), 0);
}

// CopyFrom differs from AssignWide here: a null string comes out as an allocated string of length
// 0, whereas AssignWide(nullptr) leaves the pointer null.
TEST(OwnedVariantTest, CopyFromANullStringGivesAnEmptyString) {
  VARIANT source = scripted::MakeVariant(VT_BSTR);
  source.bstrVal = nullptr;
  OwnedVariant holder;
  holder.CopyFrom(source);
  ASSERT_EQ(holder.Get().vt, VT_BSTR);
  EXPECT_NE(holder.Get().bstrVal, nullptr);
  EXPECT_EQ(SysStringLen(holder.Get().bstrVal), 0u);
}

// The failed copy still replaces the earlier text, and its code can be read from the holder as a
// VT_ERROR. The source must keep both its tag and its 1234.
TEST(OwnedVariantTest, CopyFromARefusedTagGivesTheCopysFailureCode) {
  const VARIANT refused = scripted::MakeVariant(kRefusedTag, 1234);
  OwnedVariant holder;
  holder.AssignText("replaced");
  holder.CopyFrom(refused);
  EXPECT_EQ(holder.Get().vt, VT_ERROR);
  EXPECT_EQ(holder.Get().scode, DISP_E_BADVARTYPE);
  EXPECT_EQ(refused.vt, kRefusedTag);
  EXPECT_EQ(refused.lVal, 1234);
}

// A holder whose content the platform refuses to clear (a tag it doesn't know) forgets it, so
// that a value copied in afterwards, the host's default say, is taken.
TEST(OwnedVariantTest, ContentThatCannotBeClearedIsForgotten) {
  OwnedVariant holder;
  *holder.Receive() = scripted::MakeVariant(kRefusedTag, 1234);
  // The platform's refusal is not passed on: Clear answers S_OK and leaves VT_EMPTY. A fault while
  // an array is released, tested below, does come back as a failure.
  EXPECT_EQ(holder.Clear(), S_OK);
  EXPECT_EQ(holder.Get().vt, VT_EMPTY);

  *holder.Receive() = scripted::MakeVariant(kRefusedTag, 1234);
  const VARIANT seven = scripted::IntegerVariant(7);
  holder.CopyFrom(seven);
  EXPECT_EQ(holder.Get().vt, VT_I4);
  EXPECT_EQ(holder.Get().lVal, 7);
}

// What a call is handed to write into is zero in every byte: a writer that stops after the tag
// leaves no pointer of the earlier content beside it.
TEST(OwnedVariantTest, ReceiveHandsOutAWhollyZeroedValue) {
  // Fills the reserved words with 0x5A5A and, through -1, the eight value bytes with 0xFF, so that
  // remains of the earlier content would show up as nonzero bytes.
  VARIANT earlier = scripted::MakeVariant(VT_I8);
  earlier.wReserved1 = earlier.wReserved2 = earlier.wReserved3 = 0x5A5A;
  earlier.llVal = -1;
  OwnedVariant holder;
  holder.CopyFrom(earlier);
  ASSERT_EQ(holder.Get().vt, VT_I8);
  const VARIANT* received = holder.Receive();
  // Looking through unsigned char is allowed for any object type. The tag's own bytes pass the
  // check too, because VT_EMPTY is 0.
  const auto* bytes = reinterpret_cast<const unsigned char*>(received);
  for (std::size_t i = 0; i < sizeof(VARIANT); ++i) {
    EXPECT_EQ(bytes[i], 0u) << "byte " << i;
  }
}

// The source keeps the creation reference and the copy adds one. When the holder's scope ends,
// that one is released and the object is still live; only the source's own Release brings the live
// count to 0.
TEST(OwnedVariantTest, HoldsItsOwnReferenceToAnObject) {
  auto script = std::make_shared<scripted::Script>();
  VARIANT source = scripted::MakeVariant(VT_DISPATCH);
  source.pdispVal = script->NewDispatch();
  ASSERT_NE(source.pdispVal, nullptr);
  {
    OwnedVariant holder;
    holder.CopyFrom(source);
    EXPECT_EQ(holder.Get().pdispVal, source.pdispVal);
    EXPECT_EQ(script->Counts().addRefs, 1);
  }
  EXPECT_EQ(script->Counts().releases, 1);
  EXPECT_EQ(script->Counts().live, 1);
  source.pdispVal->Release();
  EXPECT_EQ(script->Counts().live, 0);
}

// A copy that fails part-way (tests/support/failing_record.h) leaves part of the source in
// the holder. The holder forgets it and holds the copy's error: the source, its record, the
// record's string and its record information's references are as they were, also once the
// holder is gone, but for the references the failed copy took of its own.
class FailedCopyFromTest : public testing::TestWithParam<scripted::FailedCopyShape> {};

TEST_P(FailedCopyFromTest, ForgetsWhatTheCopyLeftAndHoldsItsError) {
  const scripted::FailedCopyShape& shape = GetParam();
  scripted::RecordDefault source(shape);
  {
    OwnedVariant holder;
    holder.AssignText("replaced");
    holder.CopyFrom(source.Value());
    EXPECT_EQ(holder.Get().vt, VT_ERROR);
    EXPECT_EQ(holder.Get().scode, shape.copyFailure);
  }
  EXPECT_TRUE(source.ValueAsMade()) << "the source VARIANT changed";
  EXPECT_TRUE(source.RecordAsMade()) << "the source's record changed";
  EXPECT_EQ(Narrow(source.Record().text), "the host's own");
  EXPECT_EQ(source.Info().ClearsOf(&source.Record()), 0) << "the source's record was cleared";
  EXPECT_EQ(source.Info().References(), 1 + shape.referencesKept);
  source.DropKept(shape.referencesKept);
}

INSTANTIATE_TEST_SUITE_P(FailedCopies, FailedCopyFromTest,
                         testing::ValuesIn(scripted::kFailedCopyShapes),
                         table_rows::RowName<scripted::FailedCopyShape>);

// An array's objects run their own code when the holder lets go of it. A fault in one's last
// Release is stopped and reported, and the half-destroyed array is forgotten: clearing again
// touches nothing.
TEST(OwnedVariantTest, AFaultWhileAnArrayIsReleasedIsReportedAndTheArrayForgotten) {
  auto script = std::make_shared<scripted::Script>();
  SAFEARRAY* const array = SafeArrayCreateVector(VT_DISPATCH, 0, 1);
  ASSERT_NE(array, nullptr);
  LONG first = 0;
  IDispatch* object = script->NewDispatch();
  ASSERT_EQ(SafeArrayPutElement(array, &first, object), S_OK);
  // SafeArrayPutElement took a reference of its own, so giving up the creation reference leaves
  // the array as the element's only owner. Its release by the array is then the last one, which is
  // where the fault can strike.
  object->Release();
  OwnedVariant holder;
  // Writing through Receive gives the holder this very array. CopyFrom would copy it and add
  // references, and the element's last Release would not happen in Clear.
  VARIANT* received = holder.Receive();
  received->vt = VT_ARRAY | VT_DISPATCH;
  received->parray = array;
  // Read after the setup's own Release. Exactly one more across both Clear calls shows that the
  // second did not reach the element again. The fault is armed after the setup as well, because
  // creating an object takes steps that would use it up.
  const long releasesBefore = script->Counts().releases;

  script->FaultAfterStep(1);  // the element's last reference counted down, then the fault
  EXPECT_TRUE(FAILED(holder.Clear()));
  EXPECT_EQ(holder.Get().vt, VT_EMPTY);
  EXPECT_EQ(holder.Clear(), S_OK);
  EXPECT_EQ(script->Counts().releases, releasesBefore + 1);

  // What the holder forgot is the test's to end: the element, kept by the script, and the array.
  EXPECT_TRUE(script->ReleaseOrphans());
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
  // The element is already gone, so its slot is emptied first; otherwise SafeArrayDestroy would
  // release a dead object. The access must also end before the destruction, which refuses a locked
  // array.
  static_cast<IDispatch**>(data)[0] = nullptr;
  SafeArrayUnaccessData(array);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
  EXPECT_TRUE(script->Counts().AllReleased()) << script->Counts().Text();
}

// Covers both a change of type, where the string has to go, and a second integer over the first,
// with a negative value to show that the sign is kept.
TEST(OwnedVariantTest, SetIntegerReplacesAStringWithTheInteger) {
  OwnedVariant holder;
  holder.AssignText("super");
  holder.SetInteger(1);
  EXPECT_EQ(holder.Get().vt, VT_I4);
  EXPECT_EQ(holder.Get().lVal, 1);
  holder.SetInteger(-7);
  EXPECT_EQ(holder.Get().vt, VT_I4);
  EXPECT_EQ(holder.Get().lVal, -7);
}

// The pointer must be the same one, so the string is moved and not copied. It is read only after
// the holder's scope has ended, when a holder that still owned it would have freed it. From then
// on the test is the owner and clears it.
TEST(OwnedVariantTest, HandOverGivesTheStringAwayForGood) {
  VARIANT received;
  BSTR text = nullptr;
  {
    OwnedVariant holder;
    holder.AssignText("kept");
    text = holder.Get().bstrVal;
    received = holder.HandOver();
    EXPECT_EQ(holder.Get().vt, VT_EMPTY);
  }
  ASSERT_EQ(received.vt, VT_BSTR);
  EXPECT_EQ(received.bstrVal, text);
  EXPECT_EQ(Narrow(received.bstrVal), "kept");
  VariantClear(&received);
}

TEST(MakeWideStringTest, CountsCharactersWithoutTheTerminator) {
  struct Case {
    const char* text;
    UINT characters;
  };
  for (const Case& c : {Case{"super", 5}, Case{"", 0}, Case{"LogStatus", 9}}) {
    SCOPED_TRACE(c.text);
    // With -1 the text is read up to its terminator, which the length leaves out: "super" counts 5
    // characters, not 6. The terminator is still there, just past the counted characters, as the
    // check of wide[5] shows.
    const BSTR wide = MakeWideString(c.text, -1);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(SysStringLen(wide), c.characters);
    EXPECT_EQ(SysStringByteLen(wide), c.characters * sizeof(OLECHAR));
    EXPECT_EQ(Narrow(wide), c.text);
    EXPECT_EQ(wide[c.characters], 0);
    SysFreeString(wide);
  }
}

// Null stays distinct from empty text, which gives an allocated string of length 0.
TEST(MakeWideStringTest, NullTextGivesNull) { EXPECT_EQ(MakeWideString(nullptr, -1), nullptr); }

// Follows one string through move construction and move assignment. The pointer stays the same and
// each source ends up null, so only one holder is left to free it.
TEST(OwnedBstrTest, MovesOwnershipAlong) {
  OwnedBstr first(WIDE("GetProperty"));
  const BSTR text = first.Get();
  ASSERT_NE(text, nullptr);
  OwnedBstr second(std::move(first));
  EXPECT_EQ(first.Get(), nullptr);
  EXPECT_EQ(second.Get(), text);
  OwnedBstr third;
  third = std::move(second);
  EXPECT_EQ(second.Get(), nullptr);
  EXPECT_EQ(Narrow(third.Get()), "GetProperty");
  EXPECT_EQ(OwnedBstr(nullptr).Get(), nullptr);
}

}  // namespace
