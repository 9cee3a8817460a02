// Common ground of the sweeps: one table row at a time, each naming its lookup case; COM
// initialised on the test's thread, the case's script registered as "Vornalix.ShareProps", and
// the checks at tear-down that everything made was released and that the default was only
// read.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/lookup_cases.h"
#include "tools/query/variant_text.h"
#include "lookup/share_props_names.h"
#include "standin_control.h"
#include "tests/support/row_names.h"
#include "tests/support/script_fixture.h"
#include "tests/support/scripted_component.h"
#include "tests/support/scripted_registration.h"

namespace fault_sweep {

// Row: a table row whose member lookup points at its case; it prints as the case's label.
template <class Row>
class LookupCaseTest : public testing::TestWithParam<Row>, protected scripted::ScriptFixture {
 protected:
  LookupCaseTest() : ScriptFixture(&standin::LiveStringCount) {}

  void SetUp() override {
    standin::ResetThreadState();
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    Case().script(*script_);
    if (Case().registered) {
      scripted::RegisterWithStandIn(tarvolin::kSharePropsProgId, script_);
    }
    defaultValue_ = lookup_cases::MakeDefault(Case());
    defaultAtStart_ = tarvolin::query::DescribeVariant(defaultValue_);
    CountStringsFromHere();  // the default is the test's own
  }

  void TearDown() override {
    ExpectAllReleased();
    // The host's default is its own: a lookup copies it and never changes it.
    EXPECT_EQ(tarvolin::query::DescribeVariant(defaultValue_), defaultAtStart_);
    VariantClear(&defaultValue_);
    standin::UnregisterAllClasses();
    CoUninitialize();
    standin::ResetThreadState();
  }

  const lookup_cases::LookupCase& Case() const { return *this->GetParam().lookup; }

  VARIANT defaultValue_{};
  std::string defaultAtStart_;
};

using table_rows::RowName;

}  // namespace fault_sweep
