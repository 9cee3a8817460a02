// Common ground of the lookup's case tables: the scripted component served as the ShareProps
// component, the library asked as a host asks it, and the check that everything made during a
// test was released.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "tests/lookup/lookup_environment.h"
#include "tests/support/scripted_component.h"
#include "tests/support/test_values.h"
#include "tools/query/variant_text.h"

namespace lookup_test {

using tarvolin::query::DescribeVariant;

class LookupTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Serve(script_));
    stringsAtStart_ = LiveStrings();
  }

  void TearDown() override { StopServing(); }

  // Every object made was released as often as it was referenced, so none lives on, and
  // every string made since SetUp was freed. Call it once the test let go of its answers.
  void ExpectAllReleased() const {
    EXPECT_TRUE(script_->Counts().AllReleased()) << script_->Counts().Text();
    EXPECT_EQ(LiveStrings(), stringsAtStart_);
  }

  // GetProperty(this process's ID, name), in DISPPARAMS' reverse order.
  static void ExpectAsked(const scripted::InvokeCall& call, const std::string& name) {
    ASSERT_EQ(call.args.size(), 2u);
    EXPECT_EQ(call.args[1].vt, VT_I4);
    EXPECT_EQ(call.args[1].integer, static_cast<LONG>(GetCurrentProcessId()));
    EXPECT_EQ(call.args[0].vt, VT_BSTR);
    EXPECT_EQ(scripted::Narrow(call.args[0].text), name);
  }

  std::shared_ptr<scripted::Script> script_ = std::make_shared<scripted::Script>();
  std::int64_t stringsAtStart_ = 0;
};

// Test names show a table row by its label; each table also prints its rows by their label
// (PrintTo), since gtest would print their bytes, padding that was never written included.
template <class Row>
std::string RowName(const testing::TestParamInfo<Row>& info) {
  return info.param.label;
}

}  // namespace lookup_test
