// What every test fixture that serves a scripted component has: the script, and the check
// that everything the test made was let go of. A plain class, so that it mixes with
// testing::Test and testing::TestWithParam alike; each fixture runs the check at tear-down,
// and a test may run it earlier too, where it has let go of its answers half-way.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "tests/support/scripted_component.h"

namespace scripted {

class ScriptFixture {
 protected:
  // liveStrings: how many strings the process holds, where they are counted (the stand-in);
  // null where they aren't (under Wine the runtime's cache keeps freed strings for reuse).
  explicit ScriptFixture(std::int64_t (*liveStrings)() = nullptr) : liveStrings_(liveStrings) {}

  // Strings alive from here on are the test's own: ExpectAllReleased wants them all freed.
  void CountStringsFromHere() { stringsAtStart_ = StringsNow(); }

  // Every object made from the script was released as often as it was referenced, so none
  // lives on, and every string made since CountStringsFromHere was freed.
  void ExpectAllReleased() const {
    EXPECT_TRUE(script_->Counts().AllReleased()) << script_->Counts().Text();
    EXPECT_EQ(StringsNow(), stringsAtStart_) << "strings made by the test still alive";
  }

  std::shared_ptr<Script> script_ = std::make_shared<Script>();

 private:
  std::int64_t StringsNow() const { return liveStrings_ == nullptr ? 0 : liveStrings_(); }

  std::int64_t (*liveStrings_)() = nullptr;
  std::int64_t stringsAtStart_ = 0;
};

}  // namespace scripted
