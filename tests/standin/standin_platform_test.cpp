// The stand-in's own rules where they go beyond what the portable platform tests can show:
// apartments, registered classes, the ANSI code page and the fault controls.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "automation/contained_call.h"
#include "standin_control.h"
#include "tests/support/scripted_component.h"
#include "tests/support/scripted_registration.h"
#include "tests/support/test_values.h"

namespace {

// The object is released at once and only the creation's code is returned, so a caller learns
// whether COM let this thread create the component and leaves nothing for TearDown to count as
// live.
HRESULT CreateOnThisThread() {
  void* object = nullptr;
  const HRESULT created = CoCreateInstance(scripted::kScriptedClsid, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_IDispatch, &object);
  if (object != nullptr) {
    static_cast<IDispatch*>(object)->Release();
  }
  return created;
}

// The new thread makes no CoInitializeEx call, so the answer depends on what other threads have
// done. Joining before the return is what makes the write to the captured local complete and
// visible.
HRESULT CreateOnAThreadWithoutCom() {
  HRESULT created = E_FAIL;
  std::thread([&] { created = CreateOnThisThread(); }).join();
  return created;
}

// GoogleTest builds a new fixture for each test, so every script starts with its counts at zero. A
// component that a test forgets to release shows up in TearDown, not in the test's own body.
class StandInComTest : public testing::Test {
 protected:
  void SetUp() override { scripted::RegisterWithStandIn(WIDE("Tarvolin.Test"), script_); }
  void TearDown() override {
    standin::UnregisterAllClasses();
    EXPECT_EQ(script_->Counts().live, 0);
  }
  std::shared_ptr<scripted::Script> script_ = std::make_shared<scripted::Script>();
};

TEST_F(StandInComTest, InitialisationAnswersPerThreadAndMode) {
  // A thread of its own keeps these apartment changes away from the thread that runs the other
  // tests. Initialisations nest: S_OK makes one and S_FALSE two, while the refused change of mode
  // adds none. So the first CoUninitialize leaves one standing and the second leaves none.
  std::thread([] {
    EXPECT_EQ(CreateOnThisThread(), CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    EXPECT_EQ(CreateOnThisThread(), S_OK);
    CoUninitialize();
    EXPECT_EQ(CreateOnThisThread(), S_OK);  // one initialisation still stands
    CoUninitialize();
    EXPECT_EQ(CreateOnThisThread(), CO_E_NOTINITIALIZED);
    // With the count back at none the thread is free to choose the other mode, and gets S_OK where
    // it got RPC_E_CHANGED_MODE before.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
  }).join();
}

TEST_F(StandInComTest, AThreadWithoutComJoinsTheMtaOnlyWhileThereIsOne) {
  EXPECT_EQ(CreateOnAThreadWithoutCom(), CO_E_NOTINITIALIZED);
  // Stage 1 says that the multithreaded apartment exists, and stage 2 lets its only member leave.
  // Without this handshake the creation in between could run before the apartment was there or
  // after it had gone.
  std::atomic<int> stage{0};
  std::thread member([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    stage = 1;
    while (stage != 2) {
      std::this_thread::yield();
    }
    CoUninitialize();
  });
  while (stage != 1) {
    std::this_thread::yield();
  }
  EXPECT_EQ(CreateOnAThreadWithoutCom(), S_OK);
  stage = 2;
  // The join ensures that CoUninitialize has run before the next creation expects the apartment to
  // be gone.
  member.join();
  EXPECT_EQ(CreateOnAThreadWithoutCom(), CO_E_NOTINITIALIZED);

  // A single-threaded apartment makes no implicit members.
  std::thread([] { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }).join();
  EXPECT_EQ(CreateOnAThreadWithoutCom(), CO_E_NOTINITIALIZED);
}

TEST_F(StandInComTest, ClassesAreFoundByProgIdAndClsid) {
  // S_OK, not S_FALSE, is required, so a test that leaves COM initialised on this thread makes
  // this one stop here.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  CLSID clsid{};
  // The class was registered as "Tarvolin.Test"; the different case shows that the lookup ignores
  // case.
  EXPECT_EQ(CLSIDFromProgID(WIDE("tarvolin.TEST"), &clsid), S_OK);
  EXPECT_TRUE(IsEqualGUID(clsid, scripted::kScriptedClsid));
  EXPECT_EQ(CLSIDFromProgID(WIDE("Tarvolin.Other"), &clsid), CO_E_CLASSSTRING);

  // The pointer starts out non-null, so the null found after the failed creation must have been
  // written by the call.
  void* object = &clsid;
  // An interface's ID serves here as a class ID that nobody registered. The context 7 is 1 | 2 |
  // 4: in-process server, in-process handler and local server. It is recorded even though the
  // creation fails.
  EXPECT_EQ(CoCreateInstance(IID_IDispatch, nullptr, 7, IID_IDispatch, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(standin::LastClassContext(), 7u);
  // This is only a non-null address, not an object, so aggregation has to be refused before
  // anything is called through it.
  IUnknown* outer = reinterpret_cast<IUnknown*>(&clsid);
  EXPECT_EQ(CoCreateInstance(scripted::kScriptedClsid, outer, 1, IID_IDispatch, &object),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(standin::LastClassContext(), 1u);
  EXPECT_EQ(script_->Counts().created, 0);
  CoUninitialize();
}

TEST(StandInTextTest, AnsiIsWindows1252) {
  struct Case {
    unsigned char byte;
    char16_t wide;
  };
  // The samples lie on both sides of each change of rule: 0x80 becomes U+20AC, while 0x81 and
  // 0x9D, which have no character, keep their number. The samples from 0xA0 up equal their byte.
  const Case cases[] = {{0x41, u'A'},   {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160},
                        {0x92, 0x2019}, {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0},
                        {0xE9, 0x00E9}, {0xFF, 0x00FF}};
  for (const Case& c : cases) {
    const char text[] = {static_cast<char>(c.byte), 0};
    OLECHAR wide[2] = {1, 1};
    // A length of -1 takes in the terminator, so one byte of text answers 2.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 2), 2);
    EXPECT_EQ(wide[0], c.wide) << "byte 0x" << std::hex << int{c.byte};
  }
  // Too small a buffer still gets what fits.
  OLECHAR two[2] = {0, 0};
  // "abc" needs four units with its terminator and the buffer has two, so the call answers 0
  // although both units are written.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, two, 2), 0);
  EXPECT_EQ(two[0], u'a');
  EXPECT_EQ(two[1], u'b');
}

// Where blocks go, so that the compiler can't leave out an allocation nobody uses.
void* volatile allocationSink = nullptr;

void NewAndDelete() {
  allocationSink = new int(1);
  delete static_cast<int*>(allocationSink);
}

TEST(StandInFaultTest, AnArmedAllocationFailsOnceAtItsTurn) {
  standin::ResetThreadState();
  // The count starts at the next allocation: "one" succeeds, the three-character string fails, and
  // "three" succeeds because the fault is spent.
  standin::FailNthAllocation(2);
  const BSTR first = SysAllocString(WIDE("one"));
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(SysAllocStringLen(nullptr, 3), nullptr);
  const BSTR third = SysAllocString(WIDE("three"));
  EXPECT_NE(third, nullptr);
  SysFreeString(first);
  SysFreeString(third);

  // operator new counts too, throwing or answering null by its form.
  standin::FailNthAllocation(1);
  EXPECT_THROW(NewAndDelete(), std::bad_alloc);
  standin::FailNthAllocation(1);
  allocationSink = new (std::nothrow) int[4];
  EXPECT_EQ(allocationSink, nullptr);

  // Paused, nothing counts and nothing fails.
  standin::FailNthAllocation(1);
  const std::uint64_t counted = standin::AllocationCount();
  {
    const standin::FaultPause pause;
    NewAndDelete();
  }
  EXPECT_EQ(standin::AllocationCount(), counted);
  // The fault armed before the pause strikes only now, which shows that the pause kept it and
  // didn't use it up.
  EXPECT_EQ(SysAllocString(WIDE("x")), nullptr);
  standin::ResetThreadState();
}

TEST(StandInFaultTest, AFailedVariantCopyTouchesNeitherValue) {
  standin::ResetThreadState();
  scripted::ClearedVariant source(scripted::TextVariant("source"));
  scripted::ClearedVariant destination(scripted::TextVariant("destination"));
  const BSTR kept = destination.value.bstrVal;
  standin::FailNthVariantCopy(1, E_ACCESSDENIED);
  EXPECT_EQ(VariantCopy(&destination.value, &source.value), E_ACCESSDENIED);
  EXPECT_EQ(destination.value.bstrVal, kept);
  EXPECT_EQ(scripted::Narrow(destination.value.bstrVal), "destination");
  // A string that can't be allocated is out of memory, the destination left as the platform
  // leaves it: the source's tag with a null string.
  standin::FailNthAllocation(1);
  EXPECT_EQ(VariantCopy(&destination.value, &source.value), E_OUTOFMEMORY);
  EXPECT_EQ(destination.value.vt, VT_BSTR);
  EXPECT_EQ(destination.value.bstrVal, nullptr);
  standin::ResetThreadState();
}

TEST(StandInArraysTest, EachArrayIsOneCountedAllocation) {
  standin::ResetThreadState();
  const std::int64_t arraysBefore = standin::LiveArrayCount();
  const std::int64_t stringsBefore = standin::LiveStringCount();

  // Types an array can't hold here answer no array, as the platform answers unknown types.
  EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
  EXPECT_EQ(SafeArrayCreateVector(VT_RECORD, 0, 1), nullptr);

  standin::FailNthAllocation(1);
  EXPECT_EQ(SafeArrayCreateVector(VT_I4, 0, 4), nullptr);
  const std::uint64_t counted = standin::AllocationCount();
  SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 2);
  ASSERT_NE(texts, nullptr);
  EXPECT_EQ(standin::AllocationCount(), counted + 1);
  EXPECT_EQ(standin::LiveArrayCount(), arraysBefore + 1);

  // Putting a string copies it: one allocation, which may fail and then changes nothing.
  scripted::ClearedVariant text(scripted::TextVariant("kept"));
  LONG index = 0;
  standin::FailNthAllocation(1);
  EXPECT_EQ(SafeArrayPutElement(texts, &index, text.value.bstrVal), E_OUTOFMEMORY);
  ASSERT_EQ(SafeArrayPutElement(texts, &index, text.value.bstrVal), S_OK);
  EXPECT_EQ(standin::LiveStringCount(), stringsBefore + 2);

  // A copy that fails half-way leaves nothing behind: the new array, then its string. The
  // destination keeps the source's tag with a null array, as the platform leaves it.
  VARIANT holder = scripted::MakeVariant(VT_ARRAY | VT_BSTR);
  holder.parray = texts;
  scripted::ClearedVariant copy;
  for (std::uint64_t n = 1; n <= 2; ++n) {
    standin::FailNthAllocation(n);
    EXPECT_EQ(VariantCopy(&copy.value, &holder), E_OUTOFMEMORY) << "allocation " << n;
    EXPECT_EQ(copy.value.vt, VT_ARRAY | VT_BSTR);
    EXPECT_EQ(copy.value.parray, nullptr);
    EXPECT_EQ(standin::LiveArrayCount(), arraysBefore + 1);
    EXPECT_EQ(standin::LiveStringCount(), stringsBefore + 2);
  }
  standin::FailNthAllocation(0);
  ASSERT_EQ(VariantCopy(&copy.value, &holder), S_OK);
  EXPECT_EQ(standin::LiveArrayCount(), arraysBefore + 2);
  EXPECT_EQ(standin::LiveStringCount(), stringsBefore + 3);

  EXPECT_EQ(VariantClear(&holder), S_OK);
  EXPECT_EQ(VariantClear(&copy.value), S_OK);
  EXPECT_EQ(standin::LiveArrayCount(), arraysBefore);
  EXPECT_EQ(standin::LiveStringCount(), stringsBefore + 1);  // the test's own text
  standin::ResetThreadState();
}

// An element's Release that never comes back leaves the array allocated and the elements it
// hadn't reached yet untouched, as foreign code that faults leaves it.
TEST(StandInArraysTest, AFaultInAnElementsReleaseStopsTheDestruction) {
  auto script = std::make_shared<scripted::Script>();
  SAFEARRAY* array = SafeArrayCreateVector(VT_DISPATCH, 0, 2);
  ASSERT_NE(array, nullptr);
  for (LONG i = 0; i < 2; ++i) {
    IDispatch* object = script->NewDispatch();
    ASSERT_EQ(SafeArrayPutElement(array, &i, object), S_OK);
    // The array holds a reference of its own after the put, so giving up the test's leaves it the
    // only owner.
    object->Release();
  }
  const std::int64_t arraysBefore = standin::LiveArrayCount();
  script->FaultAfterStep(1);  // the first element counted down, then the fault
  EXPECT_THROW(SafeArrayDestroy(array), scripted::ScriptedThrow);
  EXPECT_EQ(standin::LiveArrayCount(), arraysBefore);
  EXPECT_EQ(script->Counts().live, 2);
  EXPECT_TRUE(script->ReleaseOrphans());  // the first element, never destroyed
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
  // Slot 0 still points at the object that is already gone. Unless it is emptied, the second
  // destruction would release that object again.
  static_cast<IDispatch**>(data)[0] = nullptr;
  // An array whose data is being accessed is locked, and SafeArrayDestroy refuses a locked array.
  SafeArrayUnaccessData(array);
  EXPECT_EQ(script->Counts().live, 1);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
  EXPECT_EQ(script->Counts().live, 0);
  EXPECT_EQ(standin::LiveArrayCount(), arraysBefore - 1);
}

TEST(StandInContainedCallTest, TurnsAThrownExceptionIntoAFailure) {
  // S_FALSE is a success other than S_OK, so getting it back shows that the result passes through
  // unchanged.
  auto returns = [] { return S_FALSE; };
  EXPECT_EQ(tarvolin::CallContained(returns), S_FALSE);
  auto throws = []() -> HRESULT { throw std::runtime_error("component fault"); };
  EXPECT_EQ(tarvolin::CallContained(throws), E_UNEXPECTED);
}

}  // namespace
