// What only the stand-in shows of the lookup: the kind of server it asks COM for, and
// apartments of several threads (a test program under Wine must never join the
// multithreaded apartment, see tests/wine/support/com_test_main.cpp).
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "lookup/share_props_names.h"
#include "standin_control.h"
#include "tests/support/scripted_registration.h"
#include "tests/lookup/lookup_fixture.h"

namespace lookup_test {
namespace {

using scripted::ClearedVariant;
using scripted::Value;

const VARIANT kFive = scripted::IntegerVariant(5);
const OLECHAR* const kRegion = WIDE("Region");

// In-process or local: ShareProps may be either. An in-process server is asked for first, and
// its code runs inside the fault frame; only a class without one is asked for again, as a
// handler or local server, whose code runs in another process: then none of the calls get the
// frame, so that what runs on the host's thread while COM waits (the host's own message filter
// or window procedures) faults into the host, not into a default.
struct ServerCase {
  const char* label;
  standin::Server server;
  const char* name;
  void (*script)(scripted::Script& script);
  std::uint64_t creations;
  DWORD lastContext;
  bool stepsInsideFrame;
  const char* answer;
};

void AnswerRegion(scripted::Script& s) { s.Answer(kRegion, Value::Text(WIDE("eu-west"))); }
// The SubID object is released by the library, inside the lookup, before LogStatus is asked.
void AnswerSubIdObject(scripted::Script& s) {
  s.Answer(WIDE("SubID"), Value::NewObject());
  s.Answer(WIDE("LogStatus"), Value::Integer(3));
}

const ServerCase kServerCases[] = {
    {"InProcessServer", standin::Server::kInProcess, "Region", AnswerRegion, 1,
     /* CLSCTX_INPROC_SERVER */ 0x1, true, "VT_BSTR \"eu-west\""},
    {"InProcessServerAnswersAnObject", standin::Server::kInProcess, "LogStatus", AnswerSubIdObject,
     1, 0x1, true, "VT_I4 3"},
    {"LocalServer", standin::Server::kLocal, "Region", AnswerRegion, 2,
     /* CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER */ 0x6, false, "VT_BSTR \"eu-west\""},
    {"LocalServerAnswersAnObject", standin::Server::kLocal, "LogStatus", AnswerSubIdObject, 2, 0x6,
     false, "VT_I4 3"},
};

void PrintTo(const ServerCase& c, std::ostream* out) { *out << c.label; }

class ServerKindTest : public LookupTest, public testing::WithParamInterface<ServerCase> {};

TEST_P(ServerKindTest, AsksForTheInProcessServerFirstAndFramesOnlyItsCode) {
  const ServerCase& c = GetParam();
  c.script(*script_);
  scripted::RegisterWithStandIn(tarvolin::kSharePropsProgId, script_, c.server);
  const std::uint64_t creationsBefore = standin::CreationCount();
  const long stepsBefore = script_->Steps();
  const long outsideBefore = script_->StepsOutsideFrame();
  std::string answered;
  long steps = 0;
  long outside = 0;
  {
    ClearedVariant answer(Ask(c.name, kFive));
    steps = script_->Steps() - stepsBefore;
    outside = script_->StepsOutsideFrame() - outsideBefore;
    answered = DescribeVariant(answer.value);
  }
  EXPECT_EQ(answered, c.answer);
  EXPECT_EQ(standin::CreationCount() - creationsBefore, c.creations);
  EXPECT_EQ(standin::LastClassContext(), c.lastContext);
  ASSERT_GT(steps, 0);
  EXPECT_EQ(outside, c.stepsInsideFrame ? 0 : steps) << "of " << steps << " steps";
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerKindTest, testing::ValuesIn(kServerCases),
                         RowName<ServerCase>);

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
