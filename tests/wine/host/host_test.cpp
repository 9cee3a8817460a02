// Tarvolin.DLL in a real host process under the real COM runtime: the host loads the module
// with LoadLibrary and calls its entry; COM activates "Vornalix.ShareProps" from the prefix's
// registry, which names the scripted server (scripted_share_props.dll), whose objects come
// from this test's script. The main thread is an STA; no thread joins the MTA.
#include <gtest/gtest.h>

#include <cstddef>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform_api.h"
#include "tests/support/scripted_component.h"
#include "tests/support/test_values.h"
#include "tests/wine/host/host_modules.h"

namespace {

using scripted::ClearedVariant;
using scripted::InvokeCall;
using scripted::Narrow;
using scripted::Script;
using scripted::Value;

TEST(HostModuleTest, TheEntryByOrdinalTwoIsTheEntryByName) {
  const host::Modules& modules = host::LoadedModules();
  ASSERT_NE(modules.tarvolin, nullptr) << "Tarvolin.DLL didn't load";
  const FARPROC byName = GetProcAddress(modules.tarvolin, "GetConnectionProperty");
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(GetProcAddress(modules.tarvolin, MAKEINTRESOURCEA(2)), byName);
}

class HostTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(modules_.getConnectionProperty, nullptr) << "Tarvolin.DLL or its entry is missing";
    ASSERT_NE(modules_.configureServer, nullptr) << "the scripted server isn't registered";
    ASSERT_NE(modules_.serverCounts, nullptr);
    ScriptedServerConfiguration configuration = host::ServedBy(*script_);
    modules_.configureServer(&configuration);
  }

  void TearDown() override {
    if (modules_.configureServer == nullptr) {
      return;
    }
    modules_.configureServer(nullptr);
    // Every component the library got was released, each exactly once: one Release for the
    // reference it was made with and one for each AddRef.
    const scripted::ObjectCounts counts = script_->Counts();
    EXPECT_EQ(counts.live, 0);
    EXPECT_EQ(counts.releases, counts.created + counts.addRefs);
  }

  VARIANT Ask(const char* name, const VARIANT& defaultValue) const {
    return modules_.getConnectionProperty(name, defaultValue);
  }

  // GetProperty(this process's ID, name), in DISPPARAMS' reverse order.
  static void ExpectAsked(const InvokeCall& call, const char* name) {
    ASSERT_EQ(call.args.size(), 2u);
    EXPECT_EQ(call.args[1].vt, VT_I4);
    EXPECT_EQ(call.args[1].integer, static_cast<LONG>(GetCurrentProcessId()));
    EXPECT_EQ(call.args[0].vt, VT_BSTR);
    EXPECT_EQ(Narrow(call.args[0].text), name);
  }

  ScriptedServerCounts ServerCounts() const { return modules_.serverCounts(); }

  const host::Modules& modules_ = host::LoadedModules();
  std::shared_ptr<Script> script_ = std::make_shared<Script>();
};

TEST_F(HostTest, AStringAnswerBecomesTheHostsOwn) {
  script_->Answer(WIDE("Region"), Value::Text(WIDE("eu-west")));
  const VARIANT fallback = scripted::IntegerVariant(5);
  ClearedVariant answer(Ask("Region", fallback));

  // The component is gone already; the string lives on, the host's to clear.
  EXPECT_EQ(script_->Counts().created, 1);
  EXPECT_EQ(script_->Counts().live, 0);
  ASSERT_EQ(answer.value.vt, VT_BSTR);
  EXPECT_EQ(Narrow(answer.value.bstrVal), "eu-west");
  EXPECT_EQ(SysStringLen(answer.value.bstrVal), 7u);

  const auto invokes = script_->Invokes();
  ASSERT_EQ(invokes.size(), 1u);
  ExpectAsked(invokes[0], "Region");
}

// One GetProperty call, and what the host receives for what the component did.
struct AnswerCase {
  const char* what;
  Value answer;
  HRESULT result;
  VARTYPE defaultTag;  // a VT_I4 default is 5
  VARTYPE expectedTag;
  LONG expectedValue;  // for VT_I4 and VT_ERROR
};

class HostAnswerTest : public HostTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(HostAnswerTest, GivesTheAnswerOrTheDefault) {
  const AnswerCase& c = GetParam();
  script_->Answer(WIDE("Gateway"), c.answer, c.result);
  const VARIANT fallback = scripted::MakeVariant(c.defaultTag, c.defaultTag == VT_I4 ? 5 : 0);
  ClearedVariant answer(Ask("Gateway", fallback));

  EXPECT_EQ(answer.value.vt, c.expectedTag);
  if (c.expectedTag == VT_I4 || c.expectedTag == VT_ERROR) {
    EXPECT_EQ(answer.value.lVal, c.expectedValue);
  }
  EXPECT_EQ(script_->Counts().created, 1);
  ASSERT_EQ(script_->Invokes().size(), 1u);
  ExpectAsked(script_->Invokes()[0], "Gateway");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HostAnswerTest,
    testing::Values(
        AnswerCase{"no value: the default", Value::Empty(), S_OK, VT_I4, VT_I4, 5},
        AnswerCase{"no value, no default", Value::Empty(), S_OK, VT_EMPTY, VT_EMPTY, 0},
        AnswerCase{"null is a value", Value::Null(), S_OK, VT_I4, VT_NULL, 0},
        AnswerCase{"an error value is a value", Value::Error(DISP_E_PARAMNOTFOUND), S_OK, VT_I4,
                   VT_ERROR, DISP_E_PARAMNOTFOUND},
        AnswerCase{"a null object: the default", Value::NullInterface(VT_DISPATCH), S_OK, VT_I4,
                   VT_I4, 5},
        // Only S_OK is success; the answer written alongside is not taken.
        AnswerCase{"S_FALSE: the default", Value::Text(WIDE("half")), S_FALSE, VT_I4, VT_I4, 5},
        AnswerCase{"an exception: the default", Value::Empty(), DISP_E_EXCEPTION, VT_I4, VT_I4, 5}),
    [](const testing::TestParamInfo<AnswerCase>& info) {
      std::string name;
      for (const char* c = info.param.what; *c != '\0'; ++c) {
        if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')) {
          name.push_back(*c);
        } else if (!name.empty() && name.back() != '_') {
          name.push_back('_');
        }
      }
      return name;
    });

TEST_F(HostTest, AnObjectAnswerComesWithTheHostsOwnReference) {
  script_->Answer(WIDE("Peer"), Value::NewObject());
  const VARIANT fallback = scripted::IntegerVariant(5);
  VARIANT answer = Ask("Peer", fallback);

  ASSERT_EQ(answer.vt, VT_DISPATCH);
  ASSERT_NE(answer.pdispVal, nullptr);
  // The component was released; the peer it answered lives on the host's reference alone.
  EXPECT_EQ(script_->Counts().created, 2);
  EXPECT_EQ(script_->Counts().live, 1);
  LPOLESTR names[] = {const_cast<LPOLESTR>(tarvolin::kGetPropertyMember)};
  DISPID member = DISPID_UNKNOWN;
  EXPECT_EQ(answer.pdispVal->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &member), S_OK);

  VariantClear(&answer);
  EXPECT_EQ(script_->Counts().live, 0);
}

TEST_F(HostTest, AMemberTheComponentDoesntKnowIsNeverInvoked) {
  script_->ForgetMembers();
  const VARIANT fallback = scripted::IntegerVariant(5);
  ClearedVariant answer(Ask("Region", fallback));

  EXPECT_EQ(answer.value.vt, VT_I4);
  EXPECT_EQ(answer.value.lVal, 5);
  EXPECT_EQ(script_->NameLookups().size(), 1u);
  EXPECT_TRUE(script_->Invokes().empty());
  EXPECT_EQ(script_->Counts().created, 1);
}

TEST_F(HostTest, RefusedCreationGivesTheDefault) {
  script_->RefuseCreation(E_ACCESSDENIED);
  const VARIANT fallback = scripted::IntegerVariant(5);
  ClearedVariant answer(Ask("Region", fallback));

  EXPECT_EQ(answer.value.vt, VT_I4);
  EXPECT_EQ(answer.value.lVal, 5);
  EXPECT_EQ(ServerCounts().createInstanceCalls, 1);
  EXPECT_EQ(script_->Counts().created, 0);
}

TEST_F(HostTest, AnUnregisteredProgIdGivesTheDefaultAndActivatesNothing) {
  script_->Answer(WIDE("Region"), Value::Text(WIDE("eu-west")));
  const VARIANT fallback = scripted::IntegerVariant(5);
  {
    const host::ProgIdRemoved unregistered;
    ASSERT_TRUE(unregistered.Removed());
    ClearedVariant answer(Ask("Region", fallback));
    EXPECT_EQ(answer.value.vt, VT_I4);
    EXPECT_EQ(answer.value.lVal, 5);
    EXPECT_EQ(ServerCounts().classObjectRequests, 0);
    EXPECT_EQ(ServerCounts().createInstanceCalls, 0);
  }
  // Registered again: nothing of the failed lookup was kept.
  ClearedVariant answer(Ask("Region", fallback));
  ASSERT_EQ(answer.value.vt, VT_BSTR);
  EXPECT_EQ(Narrow(answer.value.bstrVal), "eu-west");
}

TEST_F(HostTest, AThreadWithoutComGetsTheDefault) {
  script_->Answer(WIDE("Region"), Value::Text(WIDE("eu-west")));
  const VARIANT fallback = scripted::IntegerVariant(5);
  HRESULT apartment = S_OK;
  VARIANT answer = scripted::MakeVariant(VT_EMPTY);
  std::thread([&] {
    // No implicit MTA either: nothing in this process ever joined it.
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    apartment = CoGetApartmentType(&type, &qualifier);
    answer = Ask("Region", fallback);
  }).join();
  ClearedVariant received(answer);

  ASSERT_EQ(apartment, CO_E_NOTINITIALIZED);
  EXPECT_EQ(received.value.vt, VT_I4);
  EXPECT_EQ(received.value.lVal, 5);
  EXPECT_EQ(ServerCounts().createInstanceCalls, 0);
  EXPECT_EQ(script_->Counts().created, 0);
}

TEST_F(HostTest, LogStatusIsOneOnlyForTheSubIdSuperExactly) {
  script_->Answer(WIDE("LogStatus"), Value::Text(WIDE("as stored")));
  const VARIANT fallback = scripted::IntegerVariant(5);

  script_->Answer(WIDE("SubID"), Value::Text(WIDE("super")));
  {
    ClearedVariant answer(Ask("LogStatus", fallback));
    EXPECT_EQ(answer.value.vt, VT_I4);
    EXPECT_EQ(answer.value.lVal, 1);
    const auto invokes = script_->Invokes();
    ASSERT_EQ(invokes.size(), 1u);
    ExpectAsked(invokes[0], "SubID");
  }

  script_->ClearRecords();
  script_->Answer(WIDE("SubID"), Value::Text(WIDE("Super")));
  {
    ClearedVariant answer(Ask("LogStatus", fallback));
    ASSERT_EQ(answer.value.vt, VT_BSTR);
    EXPECT_EQ(Narrow(answer.value.bstrVal), "as stored");
    // Both questions went to the one component of the call.
    const auto invokes = script_->Invokes();
    ASSERT_EQ(invokes.size(), 2u);
    ExpectAsked(invokes[0], "SubID");
    ExpectAsked(invokes[1], "LogStatus");
    EXPECT_EQ(invokes[0].object, invokes[1].object);
  }
  EXPECT_EQ(script_->Counts().created, 2);
}

TEST_F(HostTest, TwoThreadsAtOnceEachMakeAndReleaseTheirOwnComponents) {
  constexpr int kThreads = 2;
  constexpr int kCallsEach = 250;
  auto property = [](int thread, int call) {
    return "t" + std::to_string(thread) + "-" + std::to_string(call);
  };
  for (int thread = 0; thread < kThreads; ++thread) {
    for (int call = 0; call < kCallsEach; ++call) {
      const std::string name = property(thread, call);
      script_->Answer(scripted::Widen(name), Value::Text(scripted::Widen("value of " + name)));
    }
  }

  std::promise<void> start;
  const std::shared_future<void> started = start.get_future().share();
  std::vector<int> wrongAnswers(kThreads, 0);
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&, thread] {
      if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        wrongAnswers[thread] = kCallsEach;
        return;
      }
      started.wait();
      const VARIANT fallback = scripted::IntegerVariant(5);
      for (int call = 0; call < kCallsEach; ++call) {
        const std::string name = property(thread, call);
        ClearedVariant answer(Ask(name.c_str(), fallback));
        if (answer.value.vt != VT_BSTR || Narrow(answer.value.bstrVal) != "value of " + name) {
          ++wrongAnswers[thread];
        }
      }
      CoUninitialize();
    });
  }
  start.set_value();
  for (std::thread& thread : threads) {
    thread.join();
  }

  for (int thread = 0; thread < kThreads; ++thread) {
    EXPECT_EQ(wrongAnswers[thread], 0) << "thread " << thread;
  }
  constexpr long kCalls = kThreads * kCallsEach;
  EXPECT_EQ(script_->Counts().created, kCalls);
  EXPECT_EQ(ServerCounts().createInstanceCalls, kCalls);
  // Each component answered exactly one call: none was shared or kept for later.
  std::set<int> asked;
  for (const InvokeCall& call : script_->Invokes()) {
    asked.insert(call.object);
  }
  EXPECT_EQ(asked.size(), static_cast<std::size_t>(kCalls));
  EXPECT_EQ(script_->Invokes().size(), static_cast<std::size_t>(kCalls));
}

}  // namespace
