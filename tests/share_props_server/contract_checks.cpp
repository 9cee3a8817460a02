// What a client sees of the members: values kept per process and name, and every refused
// call answered with its DISP_E_* code while the store stays as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_checks.h"
#include "counted_object.h"
#include "dispatch_call.h"
#include "tools/query/variant_text.h"
#include "share_props_identity.h"
#include "error_text/error_text.h"

namespace share_props_test {
namespace {

using share_props::kClearPropertiesId;
using share_props::kGetPropertyId;
using share_props::kSetPropertyId;

// Reads one property and checks it against expected.
void ExpectProperty(IDispatch* store, const Value& processId, const std::wstring& name,
                    const Value& expected, const std::string& what) {
  // A property that isn't there is no error: the call still answers S_OK, with VT_EMPTY. Callers
  // therefore check for absence by passing Empty() as expected.
  const CallOutcome got = GetProperty(store, processId, Text(name));
  EXPECT_TRUE(got.result == S_OK) << what + ": GetProperty answers S_OK, not " +
                                         tarvolin::ErrorText(got.result);
  // Both values are described in the failure text, type included, so a value that came back with
  // another type can be told from one with another content.
  EXPECT_TRUE(SameValue(got.answer.Get(), expected.Get()))
      << what + ": expected " + tarvolin::query::DescribeVariant(expected.Get()) + ", got " +
             tarvolin::query::DescribeVariant(got.answer.Get());
}

// Used for setup as well as for checks. It reports a refused set without ending the test, so later
// reads of that name may fail in its wake.
void ExpectSet(IDispatch* store, const Value& processId, const std::wstring& name,
               const Value& value, const std::string& what) {
  const CallOutcome set = SetProperty(store, processId, Text(name), value);
  EXPECT_TRUE(set.result == S_OK) << what + ": SetProperty answers S_OK, not " +
                                         tarvolin::ErrorText(set.result);
  EXPECT_TRUE(set.answer.Type() == VT_EMPTY) << what + ": SetProperty answers VT_EMPTY";
}

// Lets COM deliver calls to this apartment (releases of what the server got from us).
void PumpMessages(DWORD milliseconds) {
  // The sum may wrap around and the loop still ends on time, because only the signed difference is
  // tested. With a start at 0xFFFFFFF0 and 200 ms, end is 0xB8; the difference is 200 at first,
  // and -8 once the tick count reads 0xC0.
  const DWORD end = GetTickCount() + milliseconds;
  while (static_cast<LONG>(end - GetTickCount()) > 0) {
    MSG message;
    // Empties the queue before waiting again, since the wait below wakes for new input and not for
    // messages an earlier peek has already seen.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&message);
    }
    // Waits for messages alone, with no handles, and for 20 ms at most, so the loop gets back to
    // its deadline even when nothing arrives.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

}  // namespace

// Sets every case before reading the first one back, so a store that kept only the latest value or
// mixed up two names would fail. Then it overwrites, removes and clears. The Contract suite shares
// one store among its tests, which is why both processes are empty again at the end.
void CheckRoundTrips(IDispatch* store) {
  const Value process = Integer(1001);
  const Value otherProcess = Integer(1002);
  // The name is a std::wstring and not a pointer, so that it can carry a NUL inside.
  struct Case {
    const char* what;
    std::wstring name;
    Value value;
  };
  // The two strings with a NUL need their lengths spelled out, or they would end at it: 6
  // characters, the NUL and "tail" make 11; "Na", the NUL and "me" make 5. The VT_I8 case, 2 to
  // the power of 40, doesn't fit in 32 bits and so shows a value cut short.
  const Case cases[] = {
      {"a string", L"Region", Text(L"eu-west")},
      {"an empty string", L"Blank", Text(L"")},
      {"a string with a NUL and non-ASCII text", L"Odd",
       Text(std::wstring(L"Z\u00fcrich\0tail", 11))},
      {"VT_I4", L"Count", Integer(-7)},
      {"VT_I2 keeps its type", L"Small", TypedInteger(VT_I2, 3)},
      {"VT_I8", L"Wide", TypedInteger(VT_I8, 1LL << 40)},
      {"VT_R8", L"Ratio", Real(2.5)},
      {"VT_BOOL", L"Enabled", Boolean(true)},
      {"VT_NULL", L"Nothing", Null()},
      {"VT_ERROR", L"Failure", Error(DISP_E_EXCEPTION)},
      {"a name with a NUL inside", std::wstring(L"Na\0me", 5), Text(L"nul-name")},
  };
  for (const Case& c : cases) {
    ExpectSet(store, process, c.name, c.value, c.what);
  }
  // Set after the first process's Region and under the same name. The loop below then expects
  // eu-west for the first process, which fails if the process ID isn't part of the key.
  ExpectSet(store, otherProcess, L"Region", Text(L"us-east"), "another process's Region");
  for (const Case& c : cases) {
    ExpectProperty(store, process, c.name, c.value, std::string("round trip of ") + c.what);
  }

  // Names are compared exactly.
  for (const wchar_t* lookalike : {L"region", L"REGION", L"Region ", L"Na", L"Never set"}) {
    // "Na" is what the name with the NUL would become if it were cut there; the others differ in
    // case, by a trailing space or altogether.
    ExpectProperty(store, process, lookalike, Empty(),
                   "no property under \"" + Narrow(lookalike) + "\": VT_EMPTY");
  }
  ExpectProperty(store, otherProcess, L"Region", Text(L"us-east"), "each process has its own");

  ExpectSet(store, process, L"Region", Text(L"ap-south"), "overwriting");
  ExpectProperty(store, process, L"Region", Text(L"ap-south"), "the newer value wins");
  // Setting VT_EMPTY is how a client removes a single property. GetProperty's answer afterwards is
  // the same as for a name that was never set.
  ExpectSet(store, process, L"Region", Empty(), "setting VT_EMPTY");
  ExpectProperty(store, process, L"Region", Empty(), "VT_EMPTY removes the property");

  const CallOutcome cleared = ClearProperties(store, process);
  EXPECT_TRUE(cleared.result == S_OK)
      << "ClearProperties answers S_OK, not " + tarvolin::ErrorText(cleared.result);
  // Region was already removed above, so for that name this only shows that clearing doesn't bring
  // it back. The other names still had their values until the clear.
  for (const Case& c : cases) {
    ExpectProperty(store, process, c.name, Empty(), std::string("cleared: ") + c.what);
  }
  ExpectProperty(store, otherProcess, L"Region", Text(L"us-east"),
                 "clearing one process leaves another's properties");
  // Process 1009 has nothing stored, so clearing needs no earlier set and can be repeated.
  EXPECT_TRUE(ClearProperties(store, Integer(1009)).result == S_OK)
      << "clearing a process without properties answers S_OK";
  ClearProperties(store, otherProcess);
}

// Each value is stored under one integer type and read through others, so the reads succeed only
// if the types lead to the same process ID.
void CheckProcessIdForms(IDispatch* store) {
  ExpectSet(store, Integer(100), L"Who", Text(L"one hundred"), "process 100 as VT_I4");
  // 100 fits even the narrowest form, VT_I1, which ends at 127. VT_I8 isn't in the list: as a
  // process ID it is refused, which CheckRefusedCalls tests.
  const VARTYPE forms[] = {VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_INT, VT_UINT};
  for (VARTYPE form : forms) {
    ExpectProperty(store, TypedInteger(form, 100), L"Who", Text(L"one hundred"),
                   "process 100 given as vt " + std::to_string(form));
  }
  // A process ID is a 32-bit DWORD; VT_I4 carries it bit for bit, so -4 and 0xFFFFFFFC are
  // one process.
  ExpectSet(store, Integer(-4), L"Who", Text(L"high"), "process 0xFFFFFFFC as VT_I4 -4");
  // 0xFFFFFFFC is 4294967292, that is 2 to the power of 32 less 4: the same 32 bits as -4.
  ExpectProperty(store, TypedInteger(VT_UI4, 0xFFFFFFFCLL), L"Who", Text(L"high"),
                 "the same process as VT_UI4");
  // As 16 bits -4 is 0xFFFC. Widened with its sign it becomes 0xFFFFFFFC and finds the value;
  // widened with zeros it would be process 65532, which has none.
  ExpectProperty(store, TypedInteger(VT_I2, -4), L"Who", Text(L"high"),
                 "the same process as VT_I2, sign-extended");
  // Two calls, because 100 and -4 are separate processes in the store.
  ClearProperties(store, Integer(100));
  ClearProperties(store, Integer(-4));
}

void CheckArgumentsByReference(IDispatch* store) {
  // As VBScript passes variables: VT_BYREF | VT_VARIANT, or a typed reference.
  LONG processId = 1004;
  // The BSTR stays this function's own: passing it by reference doesn't hand it over, and it is
  // freed at the end.
  BSTR name = SysAllocString(L"ByRef");
  const Value value = Text(L"referenced");
  VARIANT valueVariable = value.Get();
  // Mixes both kinds of reference in one call: the process ID and the name are typed, the value is
  // a reference to a whole VARIANT.
  const CallOutcome set = Call(store, kSetPropertyId, DISPATCH_METHOD,
                               {RefToInteger(&processId), RefToText(&name), RefTo(&valueVariable)});
  EXPECT_TRUE(set.result == S_OK) << "SetProperty with arguments by reference: S_OK, not " +
                                         tarvolin::ErrorText(set.result);
  // Catches a server that frees, replaces or rewrites what the reference points to.
  EXPECT_TRUE(name != nullptr && std::wstring(name) == L"ByRef")
      << "an argument passed by reference comes back unchanged";

  const Value processVariable = Integer(1004);
  const Value nameVariable = Text(L"ByRef");
  // The read uses references to VARIANTs where the set used typed ones, so it finds the value only
  // if both kinds are followed to the same process ID and name.
  VARIANT processCopy = processVariable.Get();
  VARIANT nameCopy = nameVariable.Get();
  const CallOutcome got =
      Call(store, kGetPropertyId, DISPATCH_METHOD, {RefTo(&processCopy), RefTo(&nameCopy)});
  EXPECT_TRUE(got.result == S_OK && SameValue(got.answer.Get(), value.Get()))
      << "GetProperty with VT_BYREF | VT_VARIANT arguments finds the value, got " +
             tarvolin::query::DescribeVariant(got.answer.Get());
  SysFreeString(name);
  ClearProperties(store, Integer(1004));
}

// Checks how names become DISPIDs, that no type information is offered, and that GetProperty can
// be called as a property get.
void CheckMemberNames(IDispatch* store) {
  struct Case {
    const wchar_t* name;
    HRESULT result;
    DISPID id;
  };
  // Names match without regard to case, unlike property names in the store. GetProperties differs
  // from a real member only in its ending and must not be matched by its beginning.
  const Case cases[] = {
      {L"GetProperty", S_OK, kGetPropertyId},
      {L"getproperty", S_OK, kGetPropertyId},
      {L"SETPROPERTY", S_OK, kSetPropertyId},
      {L"ClearProperties", S_OK, kClearPropertiesId},
      {L"GetProperties", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
      {L"", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
  };
  for (const Case& c : cases) {
    // Starts as E_FAIL, which no row expects, so a result that was never filled in can't pass.
    HRESULT result = E_FAIL;
    const DISPID id = IdOf(store, c.name, &result);
    EXPECT_TRUE(result == c.result && id == c.id)
        << "GetIDsOfNames(\"" + Narrow(c.name) + "\"): expected " + tarvolin::ErrorText(c.result) +
               " / " + std::to_string(c.id) + ", got " + tarvolin::ErrorText(result) + " / " +
               std::to_string(id);
  }

  // No parameter has a name to ask for.
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"SetProperty"), const_cast<LPOLESTR>(L"value")};
  // Starts at 0 and not at DISPID_UNKNOWN, which is -1, so the parameter's slot passes only if the
  // server writes it.
  DISPID ids[2] = {0, 0};
  // The first name is the member, the second one of its parameters. A single unknown name makes
  // the whole call fail, but the ids are still filled in one by one, so the member's own id has to
  // be right.
  const HRESULT named = store->GetIDsOfNames(IID_NULL, names, 2, LOCALE_USER_DEFAULT, ids);
  EXPECT_TRUE(named == DISP_E_UNKNOWNNAME && ids[0] == kSetPropertyId && ids[1] == DISPID_UNKNOWN)
      << "GetIDsOfNames with a parameter name: DISP_E_UNKNOWNNAME, the member's id, "
         "DISPID_UNKNOWN for the parameter; got " +
             tarvolin::ErrorText(named);

  // 99 makes sure that the 0 expected below was written by the server.
  UINT typeInfoCount = 99;
  EXPECT_TRUE(store->GetTypeInfoCount(&typeInfoCount) == S_OK && typeInfoCount == 0)
      << "no type information";

  ExpectSet(store, Integer(1005), L"Read", Text(L"as property"), "a value to read");
  for (WORD flags : {WORD(DISPATCH_PROPERTYGET), WORD(DISPATCH_METHOD | DISPATCH_PROPERTYGET)}) {
    // Script engines set both flags when they use a call's result, because they can't tell a
    // method from a property with arguments. The two argument values are temporaries that live
    // until this statement ends, which covers the call.
    const CallOutcome got =
        Call(store, kGetPropertyId, flags, {Integer(1005).Get(), Text(L"Read").Get()});
    EXPECT_TRUE(got.result == S_OK && SameValue(got.answer.Get(), Text(L"as property").Get()))
        << "GetProperty called with flags " + std::to_string(flags) + ": " +
               tarvolin::ErrorText(got.result);
  }
  ClearProperties(store, Integer(1005));
}

// Sets up two properties, makes one refused call after another, and reads the store back after
// each. Target would show an overwrite, Other damage to a neighbour, and Fresh, which is never set
// successfully, an entry left behind by a refused set.
void CheckRefusedCalls(IDispatch* store) {
  const Value process = Integer(2000);
  const Value target = Text(L"Target");
  const Value fresh = Text(L"Fresh");
  // Differs from the stored "original", so a call that writes first and refuses afterwards is
  // noticed.
  const Value changed = Text(L"changed");
  ExpectSet(store, process, L"Target", Text(L"original"), "the refused calls' target");
  ExpectSet(store, process, L"Other", Text(L"keep"), "a bystander");

  // Declared before the table, whose values point to it: locals are destroyed in reverse order, so
  // the object outlives them.
  CountedObject object;
  constexpr UINT kNoIndex = 0xDEADBEEF;  // puArgErr isn't looked at for this code
  struct Case {
    const char* what;
    DISPID member;
    WORD flags;
    std::vector<Value> arguments;  // in the member's order
    // The DISPIDs of named arguments. The property put names its value DISPID_PROPERTYPUT, as such
    // calls do, and still expects DISP_E_MEMBERNOTFOUND and not DISP_E_NONAMEDARGS: the kind of
    // call is judged before its named arguments.
    std::vector<DISPID> namedIds;
    HRESULT expected;
    // Arguments travel in reverse, so the index counts from the last one. In SetProperty's three
    // arguments the process ID is 2, the name 1 and the value 0; in GetProperty's two the name is
    // 0.
    UINT argumentError;  // index into rgvarg (reversed order)
  };
  // Except for the fault under test, a row's call is meant to be valid, so that its code can be
  // traced to one cause. Types are judged by position: VT_I8 and VT_R8 are refused as process IDs
  // here, while CheckRoundTrips stores both as values. A null object pointer is refused like a
  // real one, so the type decides, not the pointer.
  const Case cases[] = {
      {"GetProperty with one argument",
       kGetPropertyId,
       DISPATCH_METHOD,
       {process},
       {},
       DISP_E_BADPARAMCOUNT,
       kNoIndex},
      {"GetProperty with three arguments",
       kGetPropertyId,
       DISPATCH_METHOD,
       {process, target, changed},
       {},
       DISP_E_BADPARAMCOUNT,
       kNoIndex},
      {"SetProperty with two arguments",
       kSetPropertyId,
       DISPATCH_METHOD,
       {process, target},
       {},
       DISP_E_BADPARAMCOUNT,
       kNoIndex},
      {"SetProperty with four arguments",
       kSetPropertyId,
       DISPATCH_METHOD,
       {process, target, changed, changed},
       {},
       DISP_E_BADPARAMCOUNT,
       kNoIndex},
      {"ClearProperties without arguments",
       kClearPropertiesId,
       DISPATCH_METHOD,
       {},
       {},
       DISP_E_BADPARAMCOUNT,
       kNoIndex},
      {"ClearProperties with two arguments",
       kClearPropertiesId,
       DISPATCH_METHOD,
       {process, target},
       {},
       DISP_E_BADPARAMCOUNT,
       kNoIndex},
      {"SetProperty with a named argument",
       kSetPropertyId,
       DISPATCH_METHOD,
       {process, target, changed},
       {0},
       DISP_E_NONAMEDARGS,
       kNoIndex},
      {"ClearProperties with a named argument",
       kClearPropertiesId,
       DISPATCH_METHOD,
       {process},
       {0},
       DISP_E_NONAMEDARGS,
       kNoIndex},
      {"process ID as a string",
       kSetPropertyId,
       DISPATCH_METHOD,
       {Text(L"2000"), target, changed},
       {},
       DISP_E_TYPEMISMATCH,
       2},
      {"process ID as VT_R8",
       kClearPropertiesId,
       DISPATCH_METHOD,
       {Real(2000)},
       {},
       DISP_E_TYPEMISMATCH,
       0},
      {"process ID as VT_I8",
       kClearPropertiesId,
       DISPATCH_METHOD,
       {TypedInteger(VT_I8, 2000)},
       {},
       DISP_E_TYPEMISMATCH,
       0},
      {"process ID empty",
       kClearPropertiesId,
       DISPATCH_METHOD,
       {Empty()},
       {},
       DISP_E_TYPEMISMATCH,
       0},
      {"name as an integer",
       kSetPropertyId,
       DISPATCH_METHOD,
       {process, Integer(5), changed},
       {},
       DISP_E_TYPEMISMATCH,
       1},
      {"a null name to SetProperty",
       kSetPropertyId,
       DISPATCH_METHOD,
       {process, NullText(), changed},
       {},
       DISP_E_TYPEMISMATCH,
       1},
      {"a null name to GetProperty",
       kGetPropertyId,
       DISPATCH_METHOD,
       {process, NullText()},
       {},
       DISP_E_TYPEMISMATCH,
       0},
      {"an empty name",
       kSetPropertyId,
       DISPATCH_METHOD,
       {process, Text(L""), changed},
       {},
       DISP_E_TYPEMISMATCH,
       1},
      {"an object as value",
       kSetPropertyId,
       DISPATCH_METHOD,
       {process, target, Object(&object)},
       {},
       DISP_E_TYPEMISMATCH,
       0},
      {"an object as value of a new name",
       kSetPropertyId,
       DISPATCH_METHOD,
       {process, fresh, Object(&object)},
       {},
       DISP_E_TYPEMISMATCH,
       0},
      {"an IUnknown as value",
       kSetPropertyId,
       DISPATCH_METHOD,
       {process, target, Unknown(&object)},
       {},
       DISP_E_TYPEMISMATCH,
       0},
      {"a null object as value",
       kSetPropertyId,
       DISPATCH_METHOD,
       {process, target, Object(nullptr)},
       {},
       DISP_E_TYPEMISMATCH,
       0},
      {"an array as value",
       kSetPropertyId,
       DISPATCH_METHOD,
       {process, target, IntegerArray({1, 2})},
       {},
       DISP_E_TYPEMISMATCH,
       0},
      {"an unknown DISPID", 99, DISPATCH_METHOD, {process}, {}, DISP_E_MEMBERNOTFOUND, kNoIndex},
      {"DISPID_VALUE",
       DISPID_VALUE,
       DISPATCH_METHOD | DISPATCH_PROPERTYGET,
       {process, target},
       {},
       DISP_E_MEMBERNOTFOUND,
       kNoIndex},
      {"SetProperty as a property put",
       kSetPropertyId,
       DISPATCH_PROPERTYPUT,
       {process, target, changed},
       {DISPID_PROPERTYPUT},
       DISP_E_MEMBERNOTFOUND,
       kNoIndex},
      {"ClearProperties as a property get",
       kClearPropertiesId,
       DISPATCH_PROPERTYGET,
       {process},
       {},
       DISP_E_MEMBERNOTFOUND,
       kNoIndex},
  };
  // Counted once the table exists, so that references held by its rows are part of the baseline
  // and not taken for ones the server kept.
  const LONG referencesBefore = object.References();
  for (const Case& c : cases) {
    // Plain VARIANT structs: destroying the vector releases no string, array or object they refer
    // to.
    std::vector<VARIANT> arguments;
    for (const Value& argument : c.arguments) {
      arguments.push_back(argument.Get());
    }
    const CallOutcome outcome = Call(store, c.member, c.flags, arguments, c.namedIds);
    const std::string what = c.what;
    EXPECT_TRUE(outcome.result == c.expected) << what + ": expected " +
                                                     tarvolin::ErrorText(c.expected) + ", got " +
                                                     tarvolin::ErrorText(outcome.result);
    // The rows with an index are those that expect DISP_E_TYPEMISMATCH, the code that has to say
    // which argument was wrong.
    if (c.argumentError != kNoIndex) {
      EXPECT_TRUE(outcome.argumentError == c.argumentError)
          << what + ": puArgErr " + std::to_string(c.argumentError) + ", got " +
                 std::to_string(outcome.argumentError);
    }
    // Read after each call and not once at the end, so a failure names the call that changed the
    // store.
    ExpectProperty(store, process, L"Target", Text(L"original"), what + " leaves the value");
    ExpectProperty(store, process, L"Other", Text(L"keep"), what + " leaves other values");
    ExpectProperty(store, process, L"Fresh", Empty(), what + " adds nothing");
  }

  // Refusing an object must not keep it (nor its process) alive: once COM has delivered the
  // releases, the references are those of the case table again.
  PumpMessages(200);
  // The object lives in this apartment, so a release from the server process comes in as a call
  // that needs the message loop above. Counting without it could report references whose release
  // is merely waiting. A positive difference means references still held.
  EXPECT_TRUE(object.References() == referencesBefore)
      << "the server kept no reference to a refused object: " +
             std::to_string(object.References() - referencesBefore) + " left";
  // Removes Target and Other, since the next test in the suite uses the same store.
  ClearProperties(store, process);
}

}  // namespace share_props_test
