// A default whose copy fails part-way (tests/support/failing_record.h): the platform's
// VariantCopy leaves part of the host's default in the library's holder, and the lookup must
// forget it, never release it. The answer is VT_ERROR with the copy's code; the host's default,
// its record, its record information's references and its record's string stay as they were.
// Each shape is asked with nothing registered and with a component that answers nothing.
#include <memory>

#include "tests/lookup/lookup_fixture.h"
#include "tests/support/failing_record.h"

namespace lookup_test {
namespace {

using scripted::ClearedVariant;
using scripted::FailedCopyShape;
using scripted::RecordDefault;

class FailedCopyTest : public LookupTest, public testing::WithParamInterface<FailedCopyShape> {};

TEST_P(FailedCopyTest, AnswersTheCopysErrorAndLeavesTheDefaultAlone) {
  const FailedCopyShape& shape = GetParam();
  struct Path {
    const char* what;
    bool registered;
  };
  const Path paths[] = {{"nothing registered", false}, {"empty answer", true}};
  for (const Path& path : paths) {
    SCOPED_TRACE(path.what);
    {
      RecordDefault host(shape);
      {
        std::unique_ptr<ProgIdRemoved> unregistered;
        if (!path.registered) {
          unregistered = std::make_unique<ProgIdRemoved>();
          ASSERT_TRUE(unregistered->Removed());
        }
        ClearedVariant answer(Ask("Region", host.Value()));
        EXPECT_EQ(DescribeVariant(answer.value),
                  DescribeVariant(scripted::ErrorVariant(shape.copyFailure)));
      }
      EXPECT_TRUE(host.ValueAsMade()) << "the host's VARIANT changed";
      EXPECT_TRUE(host.RecordAsMade()) << "the host's record changed";
      EXPECT_EQ(scripted::Narrow(host.Record().text), "the host's own");
      EXPECT_EQ(host.Info().ClearsOf(&host.Record()), 0) << "the host's record was cleared";
      EXPECT_EQ(host.Info().References(), 1 + shape.referencesKept);
      host.DropKept(shape.referencesKept);
    }  // the host clears its default: its record information goes with its last reference
    ExpectAllReleased();
  }
  // The lookup after these is answered as ever.
  script_->Answer(WIDE("Region"), scripted::Value::Integer(7));
  ClearedVariant answer(Ask("Region", scripted::IntegerVariant(5)));
  EXPECT_EQ(DescribeVariant(answer.value), "VT_I4 7");
}

INSTANTIATE_TEST_SUITE_P(FailedCopies, FailedCopyTest,
                         testing::ValuesIn(scripted::kFailedCopyShapes), RowName<FailedCopyShape>);

}  // namespace
}  // namespace lookup_test
