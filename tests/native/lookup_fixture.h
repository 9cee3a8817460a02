// Common ground of the lookup tests: COM initialised on the test's thread, the scripted
// component registered as "Vornalix.ShareProps", and the check that everything made during a
// test was released.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "lookup/connection_property.h"
#include "lookup/share_props_names.h"
#include "standin_control.h"
#include "tests/support/scripted_component.h"
#include "tests/support/scripted_registration.h"
#include "tests/support/test_values.h"

namespace lookup_test {

// A VARIANT in one line, for expectations: VT_I4 5, VT_BSTR "eu-west", VT_ERROR 0x8007000E.
inline std::string Describe(const VARIANT& value) {
  char code[16];
  switch (value.vt) {
    case VT_EMPTY:
      return "VT_EMPTY";
    case VT_NULL:
      return "VT_NULL";
    case VT_I4:
      return "VT_I4 " + std::to_string(value.lVal);
    case VT_ERROR:
      std::snprintf(code, sizeof(code), "0x%08X", static_cast<unsigned>(value.scode));
      return std::string("VT_ERROR ") + code;
    case VT_BSTR:
      return value.bstrVal == nullptr ? "VT_BSTR null"
                                      : "VT_BSTR \"" + scripted::Narrow(value.bstrVal) + "\"";
    case VT_DISPATCH:
      return value.pdispVal == nullptr ? "VT_DISPATCH null" : "VT_DISPATCH object";
    case VT_UNKNOWN:
      return value.punkVal == nullptr ? "VT_UNKNOWN null" : "VT_UNKNOWN object";
    default:
      return "vt " + std::to_string(value.vt);
  }
}

class LookupTest : public testing::Test {
 protected:
  void SetUp() override {
    standin::ResetThreadState();
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    scripted::RegisterWithStandIn(tarvolin::kSharePropsProgId, script_);
    stringsAtStart_ = standin::LiveStringCount();
  }

  void TearDown() override {
    standin::ResetThreadState();
    standin::UnregisterAllClasses();
    CoUninitialize();
  }

  // The test owns the answer from here on.
  static VARIANT Ask(const char* name, const VARIANT& defaultValue) {
    return GetConnectionProperty(name, defaultValue);
  }

  // Every object made was released as often as it was referenced, so none lives on, and
  // every string made since SetUp was freed. Call it once the test let go of its answers.
  void ExpectAllReleased() const {
    const scripted::ObjectCounts counts = script_->Counts();
    EXPECT_EQ(counts.live, 0);
    EXPECT_EQ(counts.releases, counts.created + counts.addRefs);
    EXPECT_EQ(standin::LiveStringCount(), stringsAtStart_);
  }

  std::shared_ptr<scripted::Script> script_ = std::make_shared<scripted::Script>();
  std::int64_t stringsAtStart_ = 0;
};

}  // namespace lookup_test
