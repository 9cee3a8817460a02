// Common ground of the sweeps: one table row at a time, each naming its lookup case; COM
// initialised on the test's thread, the case's script registered as "Vornalix.ShareProps", and
// the checks that everything made for a call was released and that the default was only read.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/lookup_cases.h"
#include "tools/query/variant_text.h"
#include "lookup/share_props_names.h"
#include "standin_control.h"
#include "tests/support/scripted_component.h"
#include "tests/support/scripted_registration.h"

namespace fault_sweep {

// Row: a table row whose member lookup points at its case.
template <class Row>
class LookupCaseTest : public testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    standin::ResetThreadState();
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    Case().script(*script_);
    if (Case().registered) {
      scripted::RegisterWithStandIn(tarvolin::kSharePropsProgId, script_);
    }
    defaultValue_ = lookup_cases::MakeDefault(Case());
    defaultAtStart_ = tarvolin::query::DescribeVariant(defaultValue_);
    stringsAtStart_ = standin::LiveStringCount();  // the default is the test's own
  }

  void TearDown() override {
    // The host's default is its own: a lookup copies it and never changes it.
    EXPECT_EQ(tarvolin::query::DescribeVariant(defaultValue_), defaultAtStart_);
    VariantClear(&defaultValue_);
    standin::UnregisterAllClasses();
    CoUninitialize();
    standin::ResetThreadState();
  }

  const lookup_cases::LookupCase& Case() const { return *this->GetParam().lookup; }

  // No object lives on, each was released as often as it was referenced, and every string
  // made since SetUp was freed. Call it once the answers were let go.
  void ExpectAllReleased() const {
    EXPECT_TRUE(script_->Counts().AllReleased()) << script_->Counts().Text();
    EXPECT_EQ(standin::LiveStringCount(), stringsAtStart_);
  }

  std::shared_ptr<scripted::Script> script_ = std::make_shared<scripted::Script>();
  VARIANT defaultValue_{};
  std::string defaultAtStart_;
  std::int64_t stringsAtStart_ = 0;
};

// Test names show a row by its case's label.
template <class Row>
std::string CaseName(const testing::TestParamInfo<Row>& info) {
  return info.param.lookup->label;
}

}  // namespace fault_sweep
