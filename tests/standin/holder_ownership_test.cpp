// What the holders and the caller own, counted: strings freed on every path, failures turned
// into values, copies made only where needed, and no call without its arguments.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "automation/dispatch_caller.h"
#include "automation/owned_bstr.h"
#include "automation/owned_dispatch.h"
#include "automation/owned_variant.h"
#include "automation/wide_string.h"
#include "standin_control.h"
#include "tests/support/failing_record.h"
#include "tests/support/scripted_component.h"
#include "tests/support/test_values.h"

namespace {

using scripted::ClearedVariant;
using scripted::Narrow;
using scripted::Script;
using scripted::Value;
using tarvolin::OwnedBstr;
using tarvolin::OwnedVariant;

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
  std::int64_t LiveStrings() const { return standin::LiveStringCount() - stringsAtStart_; }

  std::int64_t stringsAtStart_ = 0;
};

TEST_F(HolderOwnershipTest, AssigningFreesTheOldStringBeforeMakingTheNew) {
  OwnedVariant holder;
  holder.AssignText("old");
  ASSERT_EQ(LiveStrings(), 1);
  // With the new string failing, the old must already be gone.
  standin::FailNthAllocation(1);
  holder.AssignText("new");
  standin::FailNthAllocation(0);
  EXPECT_EQ(holder.Get().vt, VT_ERROR);
  EXPECT_EQ(holder.Get().scode, E_OUTOFMEMORY);
  EXPECT_EQ(LiveStrings(), 0);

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

  standin::FailNthAllocation(1);
  holder.CopyFrom(source.value);
  EXPECT_EQ(holder.Get().vt, VT_ERROR);
  EXPECT_EQ(holder.Get().scode, E_OUTOFMEMORY);
}

// A record whose copy can't have its block (out of memory) leaves no record and the source's
// record information beside it, not referenced again (platform/standin/src/records.cpp):
// clearing that would release the source's reference. The holder forgets it.
TEST_F(HolderOwnershipTest, ARecordCopyWithoutItsBlockLeavesTheSourcesReferenceAlone) {
  const scripted::FailedCopyShape copies = {"Copies", scripted::RecordFailure::kNone, true, S_OK,
                                            0};
  scripted::RecordDefault source(copies);
  {
    VARIANT left = scripted::MakeVariant(VT_EMPTY);
    standin::FailNthAllocation(1);
    EXPECT_EQ(VariantCopy(&left, const_cast<VARIANT*>(&source.Value())), E_OUTOFMEMORY);
    EXPECT_EQ(left.vt, VT_RECORD);
    EXPECT_EQ(V_RECORD(&left), nullptr);
    EXPECT_EQ(V_RECORDINFO(&left), &source.Info());
    EXPECT_EQ(source.Info().References(), 1u);
  }
  {
    OwnedVariant holder;
    holder.AssignText("old");
    standin::FailNthAllocation(1);
    holder.CopyFrom(source.Value());
    EXPECT_EQ(holder.Get().vt, VT_ERROR);
    EXPECT_EQ(holder.Get().scode, E_OUTOFMEMORY);
  }
  EXPECT_EQ(source.Info().References(), 1u);
  EXPECT_EQ(source.Info().ClearsOf(&source.Record()), 0);
  EXPECT_TRUE(source.ValueAsMade());
  EXPECT_TRUE(source.RecordAsMade());
  EXPECT_EQ(LiveStrings(), 1);  // the source's record's string
}

TEST_F(HolderOwnershipTest, SetIntegerFreesTheString) {
  OwnedVariant holder;
  holder.AssignText("super");
  holder.SetInteger(1);
  EXPECT_EQ(LiveStrings(), 0);
}

TEST_F(HolderOwnershipTest, FailedStringsAreNull) {
  standin::FailNthAllocation(1);
  EXPECT_EQ(tarvolin::MakeWideString("super", -1), nullptr);
  standin::FailNthAllocation(1);
  EXPECT_EQ(OwnedBstr(WIDE("GetProperty")).Get(), nullptr);
}

class CallerOwnershipTest : public HolderOwnershipTest {
 protected:
  void SetUp() override {
    HolderOwnershipTest::SetUp();
    // The component's records are the test's, not the caller's: they must not use up faults.
    script_->SetBookkeepingShield(&standin::PauseFaults, &standin::ResumeFaults);
    target_.emplace(script_->NewDispatch());
    ASSERT_TRUE(*target_);
  }
  void TearDown() override {
    EXPECT_EQ(target_->Release(), S_OK);
    EXPECT_EQ(script_->Counts().live, 0);
    HolderOwnershipTest::TearDown();
  }

  // With failingAllocation n, the n-th allocation after the member's name fails.
  std::optional<HRESULT> Ask(std::initializer_list<const VARIANT*> args, VARIANT* result,
                             std::uint64_t failingAllocation = 0) {
    OwnedBstr member(tarvolin::kGetPropertyMember);
    standin::FailNthAllocation(failingAllocation);
    const HRESULT called = tarvolin::DispatchCaller().InvokeByName(*target_, std::move(member),
                                                                   result, DISPATCH_METHOD, args);
    standin::FailNthAllocation(0);
    return called == S_OK ? std::nullopt : std::optional<HRESULT>(called);
  }

  // Asks with five arguments: more than the caller keeps on the stack.
  std::optional<HRESULT> AskWithFive(std::uint64_t failingAllocation) {
    const VARIANT one = scripted::IntegerVariant(1);
    ClearedVariant two(scripted::TextVariant("two"));
    const VARIANT three = scripted::IntegerVariant(3);
    ClearedVariant four(scripted::TextVariant("four"));
    const VARIANT five = scripted::IntegerVariant(5);
    OwnedVariant answer;
    return Ask({&one, &two.value, &three, &four.value, &five}, answer.Receive(), failingAllocation);
  }

  std::shared_ptr<Script> script_ = std::make_shared<Script>();
  std::optional<tarvolin::OwnedDispatch> target_;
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
      const VARIANT processId = scripted::IntegerVariant(1);
      ClearedVariant name(scripted::TextVariant("Region"));
      OwnedVariant answer;
      const std::uint64_t copiesBefore = standin::VariantCopyCount();
      EXPECT_EQ(Ask({&processId, &name.value}, answer.Receive()), c.failure);
      const std::uint64_t copies = standin::VariantCopyCount() - copiesBefore;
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
  EXPECT_EQ(Ask({&processId, &name.value}, answer.Receive()), DISP_E_TYPEMISMATCH);
  const auto invokes = script_->Invokes();
  ASSERT_EQ(invokes.size(), 1u);
  EXPECT_EQ(invokes[0].args[0].vt, VT_ERROR);
  EXPECT_EQ(invokes[0].args[0].integer, E_OUTOFMEMORY);
  EXPECT_EQ(invokes[0].args[1].vt, VT_I4);
}

// More than four arguments live in an array on the heap. When it can't be had, the member
// must not be called at all: a count of five with no values behind it would send the
// component reading through a null pointer.
TEST_F(CallerOwnershipTest, NoArgumentArrayMeansNoInvokeAndOutOfMemoryReturned) {
  // The member's name is resolved first; the array is the next thing allocated.
  EXPECT_EQ(AskWithFive(1), E_OUTOFMEMORY);
  EXPECT_EQ(script_->NameLookups().size(), 1u);
  EXPECT_TRUE(script_->Invokes().empty());
  EXPECT_EQ(LiveStrings(), 0);
}

TEST_F(CallerOwnershipTest, WhenInvokeIsCalledEveryArgumentIsThere) {
  for (std::uint64_t n = 1; n <= 10; ++n) {
    SCOPED_TRACE(n);
    script_->ClearRecords();
    const std::optional<HRESULT> failure = AskWithFive(n);
    EXPECT_EQ(LiveStrings(), 0);
    const auto invokes = script_->Invokes();
    if (invokes.empty()) {
      EXPECT_EQ(failure, E_OUTOFMEMORY);
      continue;
    }
    // The scripted member takes two parameters and says so for five.
    EXPECT_EQ(failure, DISP_E_BADPARAMCOUNT);
    ASSERT_EQ(invokes[0].argCount, 5u);
    ASSERT_EQ(invokes[0].args.size(), 5u);
    const char* const expected[] = {"VT_I4 5", "VT_BSTR \"four\"", "VT_I4 3", "VT_BSTR \"two\"",
                                    "VT_I4 1"};
    for (std::size_t i = 0; i < 5; ++i) {
      const scripted::SeenArgument& arg = invokes[0].args[i];
      std::string seen = arg.vt == VT_BSTR ? "VT_BSTR \"" + Narrow(arg.text) + "\""
                         : arg.vt == VT_I4 ? "VT_I4 " + std::to_string(arg.integer)
                                           : "vt " + std::to_string(arg.vt);
      // A string that couldn't be copied arrives as the copy's error, in its own place.
      const bool failedCopy = arg.vt == VT_ERROR && arg.integer == E_OUTOFMEMORY;
      EXPECT_TRUE(seen == expected[i] || failedCopy) << "rgvarg[" << i << "] " << seen;
    }
  }
}

}  // namespace
