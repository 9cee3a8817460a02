// GetConnectionProperty from end to end against the scripted component: what the component is
// asked, what the host gets back, and that everything made for a call is released.
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <ostream>

#include "tests/native/lookup_fixture.h"

namespace lookup_test {
namespace {

using scripted::ClearedVariant;
using scripted::Narrow;
using scripted::Script;
using scripted::Value;

// Each test scripts the component, calls the library's entry through Ask, compares the answer as
// text and then looks at what the script recorded and counted. Answers mostly sit in a
// ClearedVariant inside an inner block, because they must be let go before ExpectAllReleased
// counts what is still alive. AnswerTest varies what the component does while the default stays
// VT_I4 5; DefaultTest varies the default while the component gives nothing usable. The remaining
// tests cover names, a component that isn't registered, and threads in different COM apartments.
const VARIANT kFive = scripted::IntegerVariant(5);

TEST_F(LookupTest, AsksGetPropertyWithTheProcessIdAndTheName) {
  script_->Answer(WIDE("Region"), Value::Text(WIDE("eu-west")));
  {
    ClearedVariant answer(Ask("Region", kFive));
    EXPECT_EQ(Describe(answer.value), "VT_BSTR \"eu-west\"");
  }
  // An exact match: a context that also allowed remote servers would fail here.
  EXPECT_EQ(standin::LastClassContext(),
            CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER);
  const auto lookups = script_->NameLookups();
  // One GetIDsOfNames call, and for the method's name: the property asked for travels as an
  // argument, not as a member name.
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(Narrow(lookups[0].name), "GetProperty");

  const auto invokes = script_->Invokes();
  ASSERT_EQ(invokes.size(), 1u);
  EXPECT_EQ(invokes[0].flags, DISPATCH_METHOD);
  // ASSERT, because args[0] and args[1] are read below.
  ASSERT_EQ(invokes[0].argCount, 2u);
  // DISPPARAMS holds arguments last to first, so args[1] is the first parameter, the process ID,
  // and args[0] the second, the name.
  EXPECT_EQ(invokes[0].args[1].vt, VT_I4);
  EXPECT_EQ(invokes[0].args[1].integer, static_cast<LONG>(getpid()));
  EXPECT_EQ(invokes[0].args[0].vt, VT_BSTR);
  EXPECT_EQ(Narrow(invokes[0].args[0].text), "Region");

  EXPECT_EQ(script_->Counts().created, 1);
  ExpectAllReleased();
}

// No answer is scripted, so each call ends in the default, but a component is still made and asked
// every time. Objects are numbered in order of creation; a component kept between calls would show
// the same number again instead of 1, 2, 3.
TEST_F(LookupTest, EveryCallMakesAndReleasesItsOwnComponent) {
  for (int i = 0; i < 3; ++i) {
    ClearedVariant answer(Ask("Region", kFive));
  }
  const auto invokes = script_->Invokes();
  ASSERT_EQ(invokes.size(), 3u);
  EXPECT_EQ(invokes[0].object, 1);
  EXPECT_EQ(invokes[1].object, 2);
  EXPECT_EQ(invokes[2].object, 3);
  EXPECT_EQ(script_->Counts().created, 3);
  ExpectAllReleased();
}

struct AnswerCase {
  const char* label;
  // Runs before the lookup and sets up what the component will do; an empty body leaves the name
  // without a value.
  std::function<void(Script&)> script;
  const char* expected;
};

// Cases print as their label, in test names and failures.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.label; }

class AnswerTest : public LookupTest, public testing::WithParamInterface<AnswerCase> {};

// The answer passes through unless it is empty, a null interface, or the call failed in any
// way: then the host gets a copy of its default (VT_I4 5 here).
TEST_P(AnswerTest, PassesTheAnswerOrFallsBackToTheDefault) {
  // Each parameterised test gets a fresh fixture, so what one row scripts doesn't reach the next.
  GetParam().script(*script_);
  {
    ClearedVariant answer(Ask("Region", kFive));
    EXPECT_EQ(Describe(answer.value), GetParam().expected);
  }
  ExpectAllReleased();
}

const OLECHAR* const kRegion = WIDE("Region");

// Emptiness is judged by the type tag and not by the value: Zero, Null and NullString pass
// through, while Empty and the two null interfaces give the default. Error passes too, since its
// E_FAIL is the value of a successful call; the same kind of code as the result of Invoke would
// give the default. The S_FALSE and exception rows that carry a value check that it is dropped and
// released, not handed on.
INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerTest,
    testing::Values(
        AnswerCase{"String", [](Script& s) { s.Answer(kRegion, Value::Text(WIDE("eu-west"))); },
                   "VT_BSTR \"eu-west\""},
        AnswerCase{"Zero", [](Script& s) { s.Answer(kRegion, Value::Integer(0)); }, "VT_I4 0"},
        AnswerCase{"Empty", [](Script&) {}, "VT_I4 5"},
        AnswerCase{"Null", [](Script& s) { s.Answer(kRegion, Value::Null()); }, "VT_NULL"},
        AnswerCase{"Error", [](Script& s) { s.Answer(kRegion, Value::Error(E_FAIL)); },
                   "VT_ERROR 0x80004005"},
        AnswerCase{"NullString", [](Script& s) { s.Answer(kRegion, Value::NullText()); },
                   "VT_BSTR null"},
        AnswerCase{"NullDispatch",
                   [](Script& s) { s.Answer(kRegion, Value::NullInterface(VT_DISPATCH)); },
                   "VT_I4 5"},
        AnswerCase{"NullUnknown",
                   [](Script& s) { s.Answer(kRegion, Value::NullInterface(VT_UNKNOWN)); },
                   "VT_I4 5"},
        AnswerCase{"SFalse", [](Script& s) { s.Fail(kRegion, S_FALSE); }, "VT_I4 5"},
        AnswerCase{"SFalseWithAnAnswer",
                   [](Script& s) { s.Answer(kRegion, Value::Text(WIDE("half")), S_FALSE); },
                   "VT_I4 5"},
        AnswerCase{"Exception", [](Script& s) { s.Fail(kRegion, DISP_E_EXCEPTION); }, "VT_I4 5"},
        AnswerCase{"ExceptionWithAnObject",
                   [](Script& s) { s.Answer(kRegion, Value::NewObject(), DISP_E_EXCEPTION); },
                   "VT_I4 5"},
        AnswerCase{"Throws", [](Script& s) { s.Throw(kRegion); }, "VT_I4 5"},
        // Objects that came from the component and are dropped on the way to the default:
        // their release is the component's code too, and a fault there is contained.
        AnswerCase{"ExceptionWithAnObjectWhoseReleaseFaults",
                   [](Script& s) { s.Answer(kRegion, Value::FaultingObject(), DISP_E_EXCEPTION); },
                   "VT_I4 5"},
        AnswerCase{"ComponentReleaseFaults",
                   [](Script& s) {
                     // The string is already answered when the component's last release faults.
                     // The host still gets its default, and the string has to be freed on the way.
                     s.FaultOnRelease();
                     s.Answer(kRegion, Value::Text(WIDE("eu-west")));
                   },
                   "VT_I4 5"},
        AnswerCase{"ComponentReleaseFaultsBesideAnObjectWhoseReleaseFaults",
                   [](Script& s) {
                     // Two faults in one lookup: the component's release, and then that of the
                     // object it answered, which is dropped because of the first. Containing only
                     // one of them would not be enough.
                     s.FaultOnRelease();
                     s.Answer(kRegion, Value::FaultingObject());
                   },
                   "VT_I4 5"},
        AnswerCase{"UnknownMember", [](Script& s) { s.ForgetMembers(); }, "VT_I4 5"},
        AnswerCase{"CreationRefused", [](Script& s) { s.RefuseCreation(E_ACCESSDENIED); },
                   "VT_I4 5"}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return info.param.label; });

TEST_F(LookupTest, AnObjectAnswerComesWithTheCallersOwnReference) {
  script_->Answer(WIDE("Session"), Value::NewObject());
  // A bare VARIANT, since the test clears it by hand below to check the count before and after.
  VARIANT answer = Ask("Session", kFive);
  // ASSERT, because pdispVal is dereferenced below and holds an object only under this tag.
  ASSERT_EQ(Describe(answer), "VT_DISPATCH object");
  // The component is gone; the answer object lives on the caller's one reference.
  EXPECT_EQ(script_->Counts().created, 2);
  // Two objects were created, the component and its answer; one left alive means that the
  // component went and the answer stayed.
  EXPECT_EQ(script_->Counts().live, 1);
  UINT count = 1;
  // A call through the pointer shows that the object still works after its component is gone.
  EXPECT_EQ(answer.pdispVal->GetTypeInfoCount(&count), S_OK);
  // Drops the caller's reference. Had the library kept one of its own, the object would outlive
  // this and the check below would fail.
  EXPECT_EQ(VariantClear(&answer), S_OK);
  ExpectAllReleased();
}

// What the host gets back when it gets its default: a deep copy, made from a default that
// stays the host's.
struct DefaultCase {
  const char* label;
  std::function<VARIANT(Script&)> make;  // the host owns what it returns
  // Receives both variants so that a row can compare pointers: a copied string must have a
  // different one, a copied object the same one.
  std::function<void(const VARIANT& defaultValue, const VARIANT& answer)> check;
};

// Cases print as their label, in test names and failures.
void PrintTo(const DefaultCase& c, std::ostream* os) { *os << c.label; }

class DefaultTest : public LookupTest, public testing::WithParamInterface<DefaultCase> {};

TEST_P(DefaultTest, IsCopiedWhenEmptyAndWhenTheLookupFails) {
  struct Path {
    const char* what;
    std::function<void(Script&)> script;
  };
  // The order matters: scripts add up on the same script_, so the path that needs an unscripted
  // name has to run before the one that makes it fail.
  const Path paths[] = {
      {"empty answer", [](Script&) {}},
      {"failed call", [](Script& s) { s.Fail(kRegion, DISP_E_EXCEPTION); }},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.what);
    path.script(*script_);
    {
      // Declared before the answer and so cleared after it; the default is still whole when check
      // compares the two.
      ClearedVariant defaultValue(GetParam().make(*script_));
      // A bitwise snapshot that owns nothing. It must not be cleared, or the default's string or
      // object would be released twice.
      const VARIANT before = defaultValue.value;
      ClearedVariant answer(Ask("Region", defaultValue.value));
      GetParam().check(defaultValue.value, answer.value);
      // The default stays the host's: not cleared, not changed.
      EXPECT_EQ(defaultValue.value.vt, before.vt);
      // llVal spans eight bytes of the union, so this one comparison covers integers and the
      // string and interface pointers alike.
      EXPECT_EQ(defaultValue.value.llVal, before.llVal);
    }
    // Checked after each path, so a leak is reported under the trace of the path that caused it.
    ExpectAllReleased();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Defaults, DefaultTest,
    testing::Values(DefaultCase{"Empty", [](Script&) { return scripted::MakeVariant(VT_EMPTY); },
                                [](const VARIANT&, const VARIANT& answer) {
                                  EXPECT_EQ(Describe(answer), "VT_EMPTY");
                                }},
                    DefaultCase{"String", [](Script&) { return scripted::TextVariant("fallback"); },
                                [](const VARIANT& defaultValue, const VARIANT& answer) {
                                  EXPECT_EQ(Describe(answer), "VT_BSTR \"fallback\"");
                                  // Host and caller each clear their own variant; a shared string
                                  // would be freed twice.
                                  EXPECT_NE(answer.bstrVal, defaultValue.bstrVal);
                                  // Equal pointers wouldn't show a string altered in place, so the
                                  // default's text is read again after the lookup.
                                  EXPECT_EQ(Describe(defaultValue), "VT_BSTR \"fallback\"");
                                }},
                    DefaultCase{"Object",
                                [](Script& s) {
                                  VARIANT object = scripted::MakeVariant(VT_DISPATCH);
                                  void* made = nullptr;
                                  // The reference that Create gives passes to the returned
                                  // VARIANT, and the test's ClearedVariant releases it.
                                  EXPECT_EQ(s.Create(IID_IDispatch, &made), S_OK);
                                  object.pdispVal = static_cast<IDispatch*>(made);
                                  return object;
                                },
                                [](const VARIANT& defaultValue, const VARIANT& answer) {
                                  EXPECT_EQ(answer.vt, VT_DISPATCH);
                                  // Copying an object means another reference to the same one, not
                                  // a second object. Each variant then releases its own.
                                  EXPECT_EQ(answer.pdispVal, defaultValue.pdispVal);
                                }},
                    DefaultCase{
                        "RefusedTag",
                        [](Script&) { return scripted::MakeVariant(scripted::kRefusedTag); },
                        [](const VARIANT&, const VARIANT& answer) {
                          // VariantCopy refuses this tag, so there is no default to give; the host
                          // gets a VT_ERROR with the code for a bad variant type,
                          // DISP_E_BADVARTYPE.
                          EXPECT_EQ(Describe(answer), "VT_ERROR 0x80020008");
                        }}),
    [](const testing::TestParamInfo<DefaultCase>& info) { return info.param.label; });

// A null name is a null string, which counts as empty; copying the argument turns it into an
// empty string, as the platform's VariantCopy does.
TEST_F(LookupTest, ANullNameIsAskedAsAnEmptyString) {
  script_->Answer(WIDE(""), Value::Text(WIDE("nameless")));
  {
    ClearedVariant answer(Ask(nullptr, kFive));
    EXPECT_EQ(Describe(answer.value), "VT_BSTR \"nameless\"");
  }
  const auto invokes = script_->Invokes();
  ASSERT_EQ(invokes.size(), 1u);
  // The argument keeps its string type; a null name doesn't turn into VT_EMPTY or VT_NULL.
  EXPECT_EQ(invokes[0].args[0].vt, VT_BSTR);
  EXPECT_TRUE(invokes[0].args[0].text.empty());
  ExpectAllReleased();
}

TEST_F(LookupTest, TheNameIsWidenedThroughTheAnsiCodePage) {
  // In code page 1252 the byte 0xE9 is U+00E9 and 0x80 is the euro sign, U+20AC. The second byte
  // is the telling one: widening byte by byte would get 0xE9 right but make 0x80 into U+0080, and
  // the scripted name wouldn't match. The closing 0 ends the string, as the array is no literal.
  const OLECHAR cafe[] = {'C', 'a', 'f', 0x00E9, 0x20AC, 0};
  script_->Answer(cafe, Value::Integer(1252));
  {
    ClearedVariant answer(Ask("Caf\xE9\x80", kFive));
    EXPECT_EQ(Describe(answer.value), "VT_I4 1252");
  }
  ExpectAllReleased();
}

TEST_F(LookupTest, AnUnregisteredComponentGivesTheDefaultAndNothingElse) {
  // Undoes the registration after set-up, so creation fails before there is any component to ask.
  standin::UnregisterAllClasses();
  {
    ClearedVariant answer(Ask("Region", kFive));
    EXPECT_EQ(Describe(answer.value), "VT_I4 5");
  }
  EXPECT_EQ(script_->Counts().created, 0);
  ExpectAllReleased();
}

// Runs body on a thread of its own that never initialises COM.
void OnThreadWithoutCom(const std::function<void()>& body) { std::thread(body).join(); }

TEST_F(LookupTest, AThreadWithoutComGetsTheDefault) {
  // An answer is ready, so getting the default shows that the lookup failed for want of COM on
  // that thread.
  script_->Answer(kRegion, Value::Text(WIDE("eu-west")));
  // Only text leaves the thread; the answer itself is cleared on the thread that asked for it.
  std::string seen;
  OnThreadWithoutCom([&] {
    ClearedVariant answer(Ask("Region", kFive));
    seen = Describe(answer.value);
  });
  EXPECT_EQ(seen, "VT_I4 5");
  EXPECT_EQ(script_->Counts().created, 0);
  ExpectAllReleased();
}

// Once some thread has entered the multithreaded apartment, threads that never initialised COM
// count as part of it, so creation works on them too. The member thread does nothing but keep that
// apartment alive during the lookup.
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
  // The lookup must not start before the member thread has joined the apartment, or it would end
  // in the default as in the test above.
  while (!joined) {
    std::this_thread::yield();
  }
  std::string seen;
  OnThreadWithoutCom([&] {
    ClearedVariant answer(Ask("Region", kFive));
    seen = Describe(answer.value);
  });
  // Set only after the lookup, since the apartment ends when its member leaves, and before join,
  // which would otherwise wait forever.
  done = true;
  member.join();
  EXPECT_EQ(seen, "VT_BSTR \"eu-west\"");
  ExpectAllReleased();
}

TEST_F(LookupTest, TwoThreadsAtOnceEachUseTheirOwnComponents) {
  constexpr int kCallsPerThread = 200;
  script_->Answer(WIDE("Left"), Value::Text(WIDE("west")));
  script_->Answer(WIDE("Right"), Value::Text(WIDE("east")));

  std::atomic<int> ready{0};
  // Each thread gets its own counter through wrong, so a plain int is enough; the counters are
  // read only after both joins.
  auto caller = [&](DWORD apartment, const char* name, const char* expected, int* wrong) {
    CoInitializeEx(nullptr, apartment);
    ++ready;
    // Neither thread starts its calls until both have initialised COM, which makes the two runs of
    // 200 calls overlap.
    while (ready < 2) {
      std::this_thread::yield();
    }
    for (int i = 0; i < kCallsPerThread; ++i) {
      // Cleared at the end of every turn, and so before CoUninitialize below.
      ClearedVariant answer(Ask(name, kFive));
      if (Describe(answer.value) != expected) {
        ++*wrong;
      }
    }
    CoUninitialize();
  };
  int wrongLeft = 0;
  int wrongRight = 0;
  // One thread runs in a single-threaded apartment and the other in the multithreaded one, with
  // different names and answers, so an answer that crossed over would be counted as wrong.
  std::thread left(caller, COINIT_APARTMENTTHREADED, "Left", "VT_BSTR \"west\"", &wrongLeft);
  std::thread right(caller, COINIT_MULTITHREADED, "Right", "VT_BSTR \"east\"", &wrongRight);
  left.join();
  right.join();

  EXPECT_EQ(wrongLeft, 0);
  EXPECT_EQ(wrongRight, 0);
  EXPECT_EQ(script_->Counts().created, 2 * kCallsPerThread);
  // Each component was asked exactly once: no component was shared or kept.
  std::vector<int> asked(2 * kCallsPerThread + 1, 0);
  // Objects are numbered from 1, so the 400 components use slots 1 to 400 of the 401 and slot 0
  // stays unused. A number beyond that makes at() throw instead of writing past the end.
  for (const auto& call : script_->Invokes()) {
    ++asked.at(call.object);
  }
  for (int object = 1; object <= 2 * kCallsPerThread; ++object) {
    EXPECT_EQ(asked[object], 1) << "object " << object;
  }
  ExpectAllReleased();
}

}  // namespace
}  // namespace lookup_test
