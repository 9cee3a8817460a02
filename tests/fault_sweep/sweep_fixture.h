// Common ground of the sweeps: one lookup case at a time, COM initialised on the test's thread,
// the case's script registered as "Vornalix.ShareProps", and the check that everything made
// for a call was released.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>

#include "tests/support/lookup_cases.h"
#include "tools/query/variant_text.h"
#include "lookup/share_props_names.h"
#include "standin_control.h"
#include "tests/support/scripted_component.h"
#include "tests/support/scripted_registration.h"

namespace lookup_cases {

// Test names and messages show the case by its label, not its address.
inline void PrintTo(const LookupCase* lookupCase, std::ostream* out) { *out << lookupCase->label; }

}  // namespace lookup_cases

namespace sweeps {

class LookupCaseTest : public testing::TestWithParam<const lookup_cases::LookupCase*> {
 protected:
  void SetUp() override {
    standin::ResetThreadState();
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    Case().script(*script_);
    if (Case().registered) {
      scripted::RegisterWithStandIn(tarvolin::kSharePropsProgId, script_);
    }
    defaultValue_ = lookup_cases::MakeDefault(Case());
    stringsAtStart_ = standin::LiveStringCount();
  }

  void TearDown() override {
    VariantClear(&defaultValue_);
    standin::UnregisterAllClasses();
    CoUninitialize();
    standin::ResetThreadState();
  }

  const lookup_cases::LookupCase& Case() const { return *GetParam(); }

  // No object lives on, each was released as often as it was referenced, and every string
  // made since SetUp was freed. Call it once the answers were let go.
  void ExpectAllReleased() const {
    const scripted::ObjectCounts counts = script_->Counts();
    EXPECT_EQ(counts.live, 0);
    EXPECT_EQ(counts.releases, counts.created + counts.addRefs);
    EXPECT_EQ(standin::LiveStringCount(), stringsAtStart_);
  }

  std::shared_ptr<scripted::Script> script_ = std::make_shared<scripted::Script>();
  VARIANT defaultValue_{};
  std::int64_t stringsAtStart_ = 0;
};

inline std::string CaseName(const testing::TestParamInfo<const lookup_cases::LookupCase*>& info) {
  return info.param->label;
}

}  // namespace sweeps
