// What the holders and the caller own, counted: strings freed on every path, failures turned
// into values, copies made only where needed.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "automation/dispatch_caller.h"
#include "automation/owned_bstr.h"
#include "automation/owned_variant.h"
#include "automation/wide_string.h"
#include "standin_control.h"
#include "tests/support/scripted_component.h"
#include "tests/support/test_values.h"

namespace {

using scripted::ClearedVariant;
using scripted::Narrow;
using scripted::Script;
using scripted::Value;
using tarvolin::OwnedBstr;
using tarvolin::OwnedVariant;

// Counts strings relative to a baseline taken in SetUp. A test's local holders are destroyed
// before TearDown runs, so a string still counted there was left behind by the code under test.
class HolderOwnershipTest : public testing::Test {
 protected:
  void SetUp() override {
    standin::ResetThreadState();
    stringsAtStart_ = standin::LiveStringCount();
  }
  void TearDown() override {
    standin::ResetThreadState();
    EXPECT_EQ(standin::LiveStringCount(), stringsAtStart_);
  }
  // Strings made since SetUp and not yet freed, including those the test itself holds.
  std::int64_t LiveStrings() const { return standin::LiveStringCount() - stringsAtStart_; }

  std::int64_t stringsAtStart_ = 0;
};

TEST_F(HolderOwnershipTest, AssigningFreesTheOldStringBeforeMakingTheNew) {
  OwnedVariant holder;
  holder.AssignText("old");
  ASSERT_EQ(LiveStrings(), 1);
  // With the new string failing, the old must already be gone.
  standin::FailNthAllocation(1);
  // Keeping the old text until the new one was ready would leave one live string here instead of
  // none.
  holder.AssignText("new");
  standin::FailNthAllocation(0);
  EXPECT_EQ(holder.Get().vt, VT_ERROR);
  EXPECT_EQ(holder.Get().scode, E_OUTOFMEMORY);
  EXPECT_EQ(LiveStrings(), 0);

  // The holder now carries VT_ERROR, so this assignment also replaces a failure with a string
  // before the wide path meets the same fault.
  holder.AssignWide(WIDE("old"));
  standin::FailNthAllocation(1);
  holder.AssignWide(WIDE("new"));
  standin::FailNthAllocation(0);
  EXPECT_EQ(holder.Get().vt, VT_ERROR);
  EXPECT_EQ(holder.Get().scode, E_OUTOFMEMORY);
  EXPECT_EQ(LiveStrings(), 0);
}

TEST_F(HolderOwnershipTest, ANullTextNeedsNoAllocationAndCannotFail) {
  OwnedVariant holder;
  standin::FailNthAllocation(1);
  holder.AssignText(nullptr);
  holder.AssignWide(nullptr);
  // A null text gives VT_BSTR with a null pointer, which stays distinct from the VT_ERROR that a
  // failed allocation leaves.
  EXPECT_EQ(holder.Get().vt, VT_BSTR);
  EXPECT_EQ(holder.Get().bstrVal, nullptr);
  // The armed fault is still waiting: no allocation was made.
  EXPECT_EQ(SysAllocString(WIDE("x")), nullptr);
}

TEST_F(HolderOwnershipTest, AFailedCopyFreesTheOldContentAndKeepsTheCode) {
  OwnedVariant holder;
  holder.AssignText("old");
  ClearedVariant source(scripted::TextVariant("new"));
  standin::FailNthVariantCopy(1, DISP_E_TYPEMISMATCH);
  holder.CopyFrom(source.value);
  EXPECT_EQ(holder.Get().vt, VT_ERROR);
  EXPECT_EQ(holder.Get().scode, DISP_E_TYPEMISMATCH);
  EXPECT_EQ(LiveStrings(), 1);  // only the source

  // This time the fault hits the string allocation inside the copy rather than the copy as a
  // whole, and the holder must carry the resulting E_OUTOFMEMORY.
  standin::FailNthAllocation(1);
  holder.CopyFrom(source.value);
  EXPECT_EQ(holder.Get().vt, VT_ERROR);
  EXPECT_EQ(holder.Get().scode, E_OUTOFMEMORY);
}

TEST_F(HolderOwnershipTest, SetIntegerFreesTheString) {
  OwnedVariant holder;
  holder.AssignText("super");
  holder.SetInteger(1);
  // Overwriting the type and value without clearing first would leave "super" counted.
  EXPECT_EQ(LiveStrings(), 0);
}

TEST_F(HolderOwnershipTest, FailedStringsAreNull) {
  standin::FailNthAllocation(1);
  EXPECT_EQ(tarvolin::MakeWideString("super", -1), nullptr);
  // The first call used up the armed fault, so it is armed again.
  standin::FailNthAllocation(1);
  EXPECT_EQ(OwnedBstr(WIDE("GetProperty")).Get(), nullptr);
}

// Adds a scripted object to call. The fixture holds one reference to it from SetUp to TearDown,
// and gives it up before the object and string counts are checked.
class CallerOwnershipTest : public HolderOwnershipTest {
 protected:
  void SetUp() override {
    HolderOwnershipTest::SetUp();
    void* object = nullptr;
    ASSERT_EQ(script_->Create(IID_IDispatch, &object), S_OK);
    target_ = static_cast<IDispatch*>(object);
  }
  void TearDown() override {
    target_->Release();
    EXPECT_EQ(script_->Counts().live, 0);
    HolderOwnershipTest::TearDown();
  }

  // Returns nullopt for S_OK and otherwise the code, so any other success code would count as a
  // failure too. The temporary member name is destroyed before the return, so a later string count
  // doesn't include it.
  std::optional<HRESULT> Ask(std::initializer_list<const VARIANT*> args, VARIANT* result) {
    const HRESULT called = tarvolin::DispatchCaller().InvokeByName(
        target_, OwnedBstr(tarvolin::kGetPropertyMember), result, DISPATCH_METHOD, args);
    return called == S_OK ? std::nullopt : std::optional<HRESULT>(called);
  }

  std::shared_ptr<Script> script_ = std::make_shared<Script>();
  IDispatch* target_ = nullptr;
};

// The member name and every argument copy are freed however the call ends; the caller's
// arguments are copied once each, and not at all when there are none.
TEST_F(CallerOwnershipTest, FreesEverythingItMadeOnEveryPath) {
  struct Case {
    const char* label;
    std::function<void(Script&)> script;
    std::optional<HRESULT> failure;
  };
  // Each case adds to the script, so the member is forgotten last.
  const Case cases[] = {
      {"answered", [](Script& s) { s.Answer(WIDE("Region"), Value::Text(WIDE("eu"))); },
       std::nullopt},
      {"failed", [](Script& s) { s.Fail(WIDE("Region"), DISP_E_EXCEPTION); }, DISP_E_EXCEPTION},
      {"thrown", [](Script& s) { s.Throw(WIDE("Region")); }, E_UNEXPECTED},
      {"unknown member", [](Script& s) { s.ForgetMembers(); }, DISP_E_UNKNOWNNAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.script(*script_);
    {
      // The inner scope ends before the strings are counted, so the name and the answer, such as
      // "eu", are already freed by then.
      const VARIANT processId = scripted::IntegerVariant(1);
      ClearedVariant name(scripted::TextVariant("Region"));
      OwnedVariant answer;
      const std::uint64_t copiesBefore = standin::VariantCopyCount();
      EXPECT_EQ(Ask({&processId, &name.value}, answer.Receive()), c.failure);
      const std::uint64_t copies = standin::VariantCopyCount() - copiesBefore;
      // An unknown member ends the call before any argument is copied. The other cases, the
      // throwing one included, copy both arguments: the integer and the name.
      EXPECT_EQ(copies, c.failure == DISP_E_UNKNOWNNAME ? 0u : 2u);
    }
    EXPECT_EQ(LiveStrings(), 0);
  }
  OwnedVariant answer;
  const std::uint64_t copiesBefore = standin::VariantCopyCount();
  static_cast<void>(Ask({}, answer.Receive()));
  EXPECT_EQ(standin::VariantCopyCount(), copiesBefore);
}

TEST_F(CallerOwnershipTest, AFailedArgumentCopyStillCallsTheMember) {
  const VARIANT processId = scripted::IntegerVariant(1);
  ClearedVariant name(scripted::TextVariant("Region"));
  OwnedVariant answer;
  // Copies run from the first argument to the last: fail the second, the name.
  standin::FailNthVariantCopy(2, E_OUTOFMEMORY);
  // The mismatch is the outcome of the call itself; the failed copy's own code, E_OUTOFMEMORY,
  // shows up only in the argument.
  EXPECT_EQ(Ask({&processId, &name.value}, answer.Receive()), DISP_E_TYPEMISMATCH);
  const auto invokes = script_->Invokes();
  ASSERT_EQ(invokes.size(), 1u);
  // IDispatch takes arguments in reverse order, so args[0] is the name, passed last, and args[1]
  // is the process ID, whose copy succeeded.
  EXPECT_EQ(invokes[0].args[0].vt, VT_ERROR);
  EXPECT_EQ(invokes[0].args[0].integer, E_OUTOFMEMORY);
  EXPECT_EQ(invokes[0].args[1].vt, VT_I4);
}

}  // namespace
