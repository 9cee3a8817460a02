// Common ground of the lookup's case tables: the scripted component served as the ShareProps
// component, the library asked as a host asks it, and the check at tear-down that everything
// made during a test was released.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/lookup/lookup_environment.h"
#include "tests/support/row_names.h"
#include "tests/support/script_fixture.h"
#include "tests/support/scripted_component.h"
#include "tests/support/test_values.h"
#include "tools/query/variant_text.h"

namespace lookup_test {

using tarvolin::query::DescribeVariant;

class LookupTest : public testing::Test, protected scripted::ScriptFixture {
 protected:
  LookupTest() : ScriptFixture(&lookup_test::LiveStrings) {}

  void SetUp() override {
    ASSERT_TRUE(Serve(script_));
    CountStringsFromHere();
  }

  // Whatever a test asked, nothing it made lives on once it has let go of its answers.
  void TearDown() override {
    ExpectAllReleased();
    StopServing();
  }

  // GetProperty(this process's ID, as the operating system knows it; name), in DISPPARAMS'
  // reverse order.
  static void ExpectAsked(const scripted::InvokeCall& call, const std::string& name) {
    ASSERT_EQ(call.args.size(), 2u);
    EXPECT_EQ(call.args[1].vt, VT_I4);
    EXPECT_EQ(call.args[1].integer, static_cast<LONG>(OwnProcessId()));
    EXPECT_EQ(call.args[0].vt, VT_BSTR);
    EXPECT_EQ(scripted::Narrow(call.args[0].text), name);
  }
};

using table_rows::RowName;

}  // namespace lookup_test
