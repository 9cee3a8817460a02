// What only the stand-in shows of the lookup: the kinds of server it meets, and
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
using scripted::Script;
using scripted::Value;

const VARIANT kFive = scripted::IntegerVariant(5);
const OLECHAR* const kRegion = WIDE("Region");

// In-process or local: ShareProps may be either. COM is asked once, for any kind of server,
// inside the fault frame; so is the new object, whether it is a standard proxy. Only a proxy's
// later calls go without the frame (its GetIDsOfNames, Invoke, its Release and the release of
// what it answered), so that what runs on the host's thread while COM waits for the other side
// (the host's own message filter or window procedures) faults into the host, not into a
// default. Everything else is this apartment's code and stays inside it.
struct ServerCase {
  const char* label;
  standin::Server server;
  const char* name;
  void (*script)(scripted::Script& script);
  bool laterStepsFramed;  // the steps after creation's
  std::uint64_t proxyQueries;
  const char* answer;
};

void AnswerRegion(scripted::Script& s) { s.Answer(kRegion, Value::Text(WIDE("eu-west"))); }
// The SubID object is released by the library, inside the lookup, before LogStatus is asked.
void AnswerSubIdObject(scripted::Script& s) {
  s.Answer(WIDE("SubID"), Value::NewObject());
  s.Answer(WIDE("LogStatus"), Value::Integer(3));
}

const ServerCase kServerCases[] = {
    {"InProcessServer", standin::Server::kInProcess, "Region", AnswerRegion, true, 0,
     "VT_BSTR \"eu-west\""},
    {"InProcessServerAnswersAnObject", standin::Server::kInProcess, "LogStatus", AnswerSubIdObject,
     true, 0, "VT_I4 3"},
    {"InProcessHandler", standin::Server::kInProcessHandler, "Region", AnswerRegion, true, 0,
     "VT_BSTR \"eu-west\""},
    {"LocalServerThroughAProxy", standin::Server::kLocal, "Region", AnswerRegion, false, 1,
     "VT_BSTR \"eu-west\""},
    {"LocalServerThroughAProxyAnswersAnObject", standin::Server::kLocal, "LogStatus",
     AnswerSubIdObject, false, 1, "VT_I4 3"},
    {"CustomMarshalledLocalServer", standin::Server::kLocalCustomMarshalled, "Region", AnswerRegion,
     true, 0, "VT_BSTR \"eu-west\""},
};

void PrintTo(const ServerCase& c, std::ostream* out) { *out << c.label; }

class ServerKindTest : public LookupTest, public testing::WithParamInterface<ServerCase> {};

TEST_P(ServerKindTest, CreatesOnceForAnyServerAndFramesAllButAProxysLaterCalls) {
  const ServerCase& c = GetParam();
  c.script(*script_);
  scripted::RegisterWithStandIn(tarvolin::kSharePropsProgId, script_, c.server);
  const std::uint64_t creationsBefore = standin::CreationCount();
  const standin::ProxyQueries queriesBefore = standin::ClientSecurityQueries();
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
  const standin::ProxyQueries queries = standin::ClientSecurityQueries();
  EXPECT_EQ(answered, c.answer);
  EXPECT_EQ(standin::CreationCount() - creationsBefore, 1u);
  EXPECT_EQ(standin::LastClassContext(), 0x7u)
      << "CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER";
  EXPECT_EQ(queries.asked - queriesBefore.asked, c.proxyQueries) << "asked of the proxy";
  EXPECT_EQ(queries.outsideFrame - queriesBefore.outsideFrame, 0u) << "asked outside the frame";
  ASSERT_GT(steps, Script::kCreationSteps);
  EXPECT_EQ(outside, c.laterStepsFramed ? 0 : steps - Script::kCreationSteps)
      << "of " << steps << " steps";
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
