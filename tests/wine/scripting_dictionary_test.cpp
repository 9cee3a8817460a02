// DispatchCaller against an automation server that nobody here wrote: Wine's own
// Scripting.Dictionary, created by ProgID through the real COM runtime. Add(Key, Item) has two
// parameters of different roles, so arguments handed over in the wrong order show up as a
// key that was never stored.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>

#include "automation/dispatch_caller.h"
#include "automation/owned_dispatch.h"
#include "automation/owned_variant.h"
#include "platform_api.h"
#include "tests/support/test_values.h"

namespace {

using tarvolin::DispatchCaller;
using tarvolin::OwnedBstr;
using tarvolin::OwnedDispatch;
using tarvolin::OwnedVariant;

// The dictionary's members are typed: Item and Count are property gets, Add, Exists and
// RemoveAll methods. Wine answers DISP_E_MEMBERNOTFOUND to the wrong kind of call.
constexpr WORD kMethod = DISPATCH_METHOD;
constexpr WORD kGet = DISPATCH_PROPERTYGET;

class ScriptingDictionaryTest : public testing::Test {
 protected:
  // The failure that InvokeByName returned, or nothing when it succeeded.
  std::optional<HRESULT> Call(const OLECHAR* member, WORD flags,
                              std::initializer_list<const VARIANT*> args, VARIANT* result) {
    const HRESULT called =
        caller_.InvokeByName(dictionary_, OwnedBstr(member), result, flags, args);
    return called == S_OK ? std::nullopt : std::optional<HRESULT>(called);
  }

  LONG Count() {
    OwnedVariant count;
    EXPECT_EQ(Call(WIDE("Count"), kGet, {}, count.Receive()), std::nullopt);
    EXPECT_EQ(count.Get().vt, VT_I4);
    return count.Get().lVal;
  }

  bool Exists(const VARIANT& key) {
    OwnedVariant found;
    EXPECT_EQ(Call(WIDE("Exists"), kMethod, {&key}, found.Receive()), std::nullopt);
    EXPECT_EQ(found.Get().vt, VT_BOOL);
    return found.Get().boolVal != VARIANT_FALSE;
  }

  DispatchCaller caller_;
  OwnedDispatch dictionary_{caller_.CreateObject(OwnedBstr(WIDE("Scripting.Dictionary")))};
  OwnedVariant key_;
  const OwnedVariant item_ = OwnedVariant::FromInteger(42, VT_I4);
};

TEST_F(ScriptingDictionaryTest, AddStoresTheFirstArgumentAsKeyAndTheSecondAsItem) {
  ASSERT_TRUE(dictionary_);
  key_.AssignText("colour");
  OwnedVariant added;
  ASSERT_EQ(Call(WIDE("Add"), kMethod, {&key_.Get(), &item_.Get()}, added.Receive()), std::nullopt);
  EXPECT_EQ(added.Get().vt, VT_EMPTY);

  OwnedVariant item;
  ASSERT_EQ(Call(WIDE("Item"), kGet, {&key_.Get()}, item.Receive()), std::nullopt);
  ASSERT_EQ(item.Get().vt, VT_I4);
  EXPECT_EQ(item.Get().lVal, 42);

  EXPECT_TRUE(Exists(key_.Get()));
  EXPECT_FALSE(Exists(item_.Get()));
  EXPECT_EQ(Count(), 1);

  // The arguments were copied: the caller's values are as they were.
  ASSERT_EQ(key_.Get().vt, VT_BSTR);
  EXPECT_EQ(scripted::Narrow(key_.Get().bstrVal), "colour");
  EXPECT_EQ(item_.Get().vt, VT_I4);
}

TEST_F(ScriptingDictionaryTest, TheServersFailuresAreReturnedUnchanged) {
  ASSERT_TRUE(dictionary_);
  key_.AssignText("colour");
  OwnedVariant ignored;
  ASSERT_EQ(Call(WIDE("Add"), kMethod, {&key_.Get(), &item_.Get()}, ignored.Receive()),
            std::nullopt);

  struct Case {
    const char* what;
    const OLECHAR* member;
    WORD flags;
    std::initializer_list<const VARIANT*> args;
    HRESULT failure;
  };
  const Case cases[] = {
      // GetIDsOfNames refuses: Invoke is never reached.
      {"unknown member", WIDE("NoSuchMember"), kMethod, {}, DISP_E_UNKNOWNNAME},
      // Invoke refuses a property get called as a method.
      {"wrong kind of call", WIDE("Count"), kMethod, {}, DISP_E_MEMBERNOTFOUND},
      {"missing argument", WIDE("Add"), kMethod, {&key_.Get()}, DISP_E_BADPARAMCOUNT},
      // The member itself fails: the key is there already.
      {"duplicate key", WIDE("Add"), kMethod, {&key_.Get(), &item_.Get()}, DISP_E_EXCEPTION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OwnedVariant result;
    EXPECT_EQ(Call(c.member, c.flags, c.args, result.Receive()), c.failure);
  }
  EXPECT_EQ(Count(), 1);
}

}  // namespace
