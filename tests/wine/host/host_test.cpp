// What only a real host process shows: the export by name and by ordinal, the call as a
// compiler for this processor makes it, activation by the ProgID through the real COM
// runtime, and threads of the host, each with an apartment of its own. The lookup's case
// tables (tests/lookup) run in this program too.
#include <gtest/gtest.h>

#include <cstddef>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/lookup/lookup_fixture.h"
#include "tests/wine/host/activation_rows.h"
#include "tests/wine/host/host_modules.h"
#include "tests/wine/host/marked_call.h"
#include "tests/wine/host/module_checks.h"

void PrintTo(const ActivationRow& row, std::ostream* out) { *out << row.label; }

namespace lookup_test {
namespace {

using scripted::ClearedVariant;
using scripted::InvokeCall;
using scripted::Value;

// The default handed to each Ask. A result described as "VT_I4 5" is this value come back, easily
// told from the texts that the scripts answer.
const VARIANT kFive = scripted::IntegerVariant(5);

// The module's own checks (module_checks.h).
TEST(HostModuleTest, TheEntryByOrdinalTwoIsTheEntryByName) {
  const host::Modules& modules = host::LoadedModules();
  ASSERT_NE(modules.tarvolin, nullptr) << "Tarvolin.DLL didn't load";
  EXPECT_STREQ(CheckEntryAtOrdinalTwoIsTheEntryByName(modules.tarvolin), nullptr);
}

TEST(HostModuleTest, TheLoaderGaveTheStackCookieAValueOfItsOwn) {
  const host::Modules& modules = host::LoadedModules();
  ASSERT_NE(modules.tarvolin, nullptr) << "Tarvolin.DLL didn't load";
  EXPECT_STREQ(CheckLoaderGaveTheStackCookieAValue(modules.tarvolin), nullptr);
}

// A BSTR of its own: the default's characters at another address.
void ExpectTextCopyOf(const VARIANT& value, BSTR original, const wchar_t* text) {
  ASSERT_EQ(value.vt, VT_BSTR);
  EXPECT_NE(value.bstrVal, original);
  EXPECT_EQ(scripted::Narrow(value.bstrVal), scripted::Narrow(text));
}

// Nothing registered: the default comes back as a copy of its own, whether the compiler makes
// the call or assembly does, with the result's address chosen by hand and every register the
// callee must keep marked.
TEST_F(LookupTest, ABstrDefaultComesBackAsACopyOfItsOwnWhenNothingIsRegistered) {
  const GetConnectionPropertyFunction lookup = host::LoadedModules().getConnectionProperty;
  ASSERT_NE(lookup, nullptr);
  const ProgIdRemoved unregistered;
  ASSERT_TRUE(unregistered.Removed());
  const wchar_t* const text = L"fallback text";
  VARIANT fallback;
  fallback.vt = VT_BSTR;
  fallback.bstrVal = SysAllocString(text);
  const BSTR original = fallback.bstrVal;
  {
    SCOPED_TRACE("called as the compiler calls it");
    ClearedVariant answer(lookup("Region", fallback));
    ExpectTextCopyOf(answer.value, original, text);
  }
  {
    SCOPED_TRACE("called from assembly");
    VARIANT copy = fallback;
    VARIANT result;
    result.vt = VT_ERROR;
    const unsigned changed = CallLookupMarked(lookup, "Region", &copy, &result);
    ClearedVariant answer(result);
    EXPECT_EQ(ChangedRegisters(changed), "");
    ExpectTextCopyOf(answer.value, original, text);
  }
  EXPECT_EQ(fallback.bstrVal, original) << "the caller's default is the caller's";
  EXPECT_EQ(scripted::Narrow(fallback.bstrVal), scripted::Narrow(text));
  VariantClear(&fallback);
  EXPECT_EQ(script_->Counts().created, 0);
}

// Counts since the last ScriptedServerConfigure, which sets them to zero.
ScriptedServerCounts ServerCounts() { return host::LoadedModules().serverCounts(); }

// The activation rows (activation_rows.h).
class ActivationTest : public LookupTest, public testing::WithParamInterface<ActivationRow> {};

TEST_P(ActivationTest, GivesTheDefaultAndReachesOnlyAsFarAsTheRowSays) {
  const ActivationRow& row = GetParam();
  script_->Answer(WIDE(ACTIVATION_PROPERTY), Value::Text(WIDE("eu-west")));
  const VARIANT fallback = scripted::IntegerVariant(ACTIVATION_DEFAULT);
  std::string seen;
  switch (row.kind) {
    case kActivationRefused: {
      script_->RefuseCreation(ACTIVATION_REFUSAL);
      ClearedVariant answer(Ask(ACTIVATION_PROPERTY, fallback));
      seen = DescribeVariant(answer.value);
      break;
    }
    case kActivationUnregistered: {
      const ProgIdRemoved unregistered;
      ASSERT_TRUE(unregistered.Removed());
      ClearedVariant answer(Ask(ACTIVATION_PROPERTY, fallback));
      seen = DescribeVariant(answer.value);
      break;
    }
    case kActivationWithoutCom: {
      const char* apartment = nullptr;
      std::thread([&] {
        apartment = CheckThreadIsInNoApartment();
        ClearedVariant answer(Ask(ACTIVATION_PROPERTY, fallback));
        seen = DescribeVariant(answer.value);
      }).join();
      ASSERT_STREQ(apartment, nullptr);
      break;
    }
  }
  EXPECT_EQ(seen, row.expected);
  if (row.classObjectRequests != ACTIVATION_NOT_COUNTED) {
    EXPECT_EQ(ServerCounts().classObjectRequests, row.classObjectRequests);
  }
  if (row.createInstanceCalls != ACTIVATION_NOT_COUNTED) {
    EXPECT_EQ(ServerCounts().createInstanceCalls, row.createInstanceCalls);
  }
}

INSTANTIATE_TEST_SUITE_P(Activations, ActivationTest, testing::ValuesIn(kActivationRows),
                         RowName<ActivationRow>);

TEST_F(LookupTest, TwoThreadsAtOnceEachMakeAndReleaseTheirOwnComponents) {
  constexpr int kThreads = 2;
  constexpr int kCallsEach = 250;
  // Each thread and call gets a name of its own, such as "t1-249", so an answer that strayed from
  // another call shows up as the wrong text.
  auto property = [](int thread, int call) {
    return "t" + std::to_string(thread) + "-" + std::to_string(call);
  };
  // All answers are scripted before a thread starts, so no thread asks while the script is still
  // being filled.
  for (int thread = 0; thread < kThreads; ++thread) {
    for (int call = 0; call < kCallsEach; ++call) {
      const std::string name = property(thread, call);
      script_->Answer(scripted::Widen(name), Value::Text(scripted::Widen("value of " + name)));
    }
  }

  // The starting gate: the threads wait on the shared future, so that their calls overlap instead
  // of the first thread finishing early.
  std::promise<void> start;
  const std::shared_future<void> started = start.get_future().share();
  // One element per thread and no resizing later, so the threads can count without a lock.
  std::vector<int> wrongAnswers(kThreads, 0);
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    // The index is captured by value, as the loop changes its own copy while the threads run.
    threads.emplace_back([&, thread] {
      if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        // Counts every call as wrong, so that a thread without COM fails the test rather than
        // passing unnoticed.
        wrongAnswers[thread] = kCallsEach;
        return;
      }
      started.wait();
      for (int call = 0; call < kCallsEach; ++call) {
        const std::string name = property(thread, call);
        ClearedVariant answer(Ask(name.c_str(), kFive));
        if (DescribeVariant(answer.value) != "VT_BSTR \"value of " + name + "\"") {
          ++wrongAnswers[thread];
        }
      }
      // Each answer went out of scope inside the loop, so none is left to release after COM is
      // gone.
      CoUninitialize();
    });
  }
  // Must come before the joins, which would otherwise wait for threads that are still at the gate.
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
  // 500 different objects in 500 calls: only both numbers together leave exactly one call to each
  // object.
  EXPECT_EQ(asked.size(), static_cast<std::size_t>(kCalls));
  EXPECT_EQ(script_->Invokes().size(), static_cast<std::size_t>(kCalls));
}

}  // namespace
}  // namespace lookup_test
