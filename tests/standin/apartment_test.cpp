// What only the stand-in shows of the lookup: the kind of server it asks COM for, and
// apartments of several threads (a test program under Wine must never join the
// multithreaded apartment, see tests/wine/support/com_test_main.cpp).
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "standin_control.h"
#include "tests/lookup/lookup_fixture.h"

namespace lookup_test {
namespace {

using scripted::ClearedVariant;
using scripted::Value;

const VARIANT kFive = scripted::IntegerVariant(5);
const OLECHAR* const kRegion = WIDE("Region");

// In-process or local: ShareProps may be either.
TEST_F(LookupTest, AsksForAnyKindOfServer) {
  ClearedVariant answer(Ask("Region", kFive));
  EXPECT_EQ(standin::LastClassContext(),
            CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER);
}

TEST_F(LookupTest, AThreadWithoutComIsAnsweredOnceTheProcessHasAnMta) {
  script_->Answer(kRegion, Value::Text(WIDE("eu-west")));
  std::atomic<bool> joined{false};
  std::atomic<bool> done{false};
  std::thread member([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    joined = true;
    while (!done) {
      std::this_thread::yield();
    }
    CoUninitialize();
  });
  while (!joined) {
    std::this_thread::yield();
  }
  std::string seen;
  std::thread([&] {  // never initialises COM
    ClearedVariant answer(Ask("Region", kFive));
    seen = DescribeVariant(answer.value);
  })
      .join();
  done = true;
  member.join();
  EXPECT_EQ(seen, "VT_BSTR \"eu-west\"");
}

TEST_F(LookupTest, TwoThreadsAtOnceEachUseTheirOwnComponents) {
  constexpr int kCallsPerThread = 200;
  script_->Answer(WIDE("Left"), Value::Text(WIDE("west")));
  script_->Answer(WIDE("Right"), Value::Text(WIDE("east")));

  std::atomic<int> ready{0};
  auto caller = [&](DWORD apartment, const char* name, const char* expected, int* wrong) {
    CoInitializeEx(nullptr, apartment);
    ++ready;
    while (ready < 2) {
      std::this_thread::yield();
    }
    for (int i = 0; i < kCallsPerThread; ++i) {
      ClearedVariant answer(Ask(name, kFive));
      if (DescribeVariant(answer.value) != expected) {
        ++*wrong;
      }
    }
    CoUninitialize();
  };
  int wrongLeft = 0;
  int wrongRight = 0;
  std::thread left(caller, COINIT_APARTMENTTHREADED, "Left", "VT_BSTR \"west\"", &wrongLeft);
  std::thread right(caller, COINIT_MULTITHREADED, "Right", "VT_BSTR \"east\"", &wrongRight);
  left.join();
  right.join();

  EXPECT_EQ(wrongLeft, 0);
  EXPECT_EQ(wrongRight, 0);
  EXPECT_EQ(script_->Counts().created, 2 * kCallsPerThread);
  // Each component was asked exactly once: no component was shared or kept.
  std::vector<int> asked(2 * kCallsPerThread + 1, 0);
  for (const auto& call : script_->Invokes()) {
    ++asked.at(call.object);
  }
  for (int object = 1; object <= 2 * kCallsPerThread; ++object) {
    EXPECT_EQ(asked[object], 1) << "object " << object;
  }
}

}  // namespace
}  // namespace lookup_test
