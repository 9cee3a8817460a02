// The plain line that ends an explanation, for each cause the steps can tell. Each row is an
// explanation as the tool records it under Wine (tests/wine/explain holds the tool to the
// same causes under the real runtime), and the line, written out whole.
#include "tools/query/advice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/query/explanation.h"

namespace tarvolin::query {
namespace {

constexpr std::uint32_t kClassString = 0x800401F3;  // CO_E_CLASSSTRING

// Where the registration step found the class and its server.
struct Registration {
  const char* progIdHive;  // "" where neither hive has the ProgID
  const char* clsidHive;   // "" where no server key is registered; nullptr: not looked at
  const char* serverKind;
  const char* serverPath;
  bool serverExists;
};

const Registration kLocalServer = {"HKLM", "HKLM", "LocalServer32", "C:\\s\\ShareProps.exe", true};
const Registration kInprocServer = {"HKLM", "HKLM", "InprocServer32", "C:\\s\\scripted.dll", true};

ExplainStep Step(const char* what, std::uint32_t result, bool failed) {
  ExplainStep step;
  step.what = what;
  step.detail = "(detail)";
  step.hasResult = true;
  step.result = result;
  step.failed = failed;
  return step;
}

// The steps of a lookup up to the one that ended it: failedAt ("progid", "create", "member",
// "call", "release", "answer-check") with result; "" for a lookup that answered.
Explanation Lookup(const Registration& registration, const char* failedAt, std::uint32_t result,
                   bool proxy = false, const char* property = "Region") {
  Explanation explanation;
  explanation.name = "Region";
  explanation.answer = "VT_I4 5";
  explanation.dllAnswer = "VT_I4 5";
  const std::string failed = failedAt;
  ExplainStep progId = Step("progid", failed == "progid" ? result : 0, failed == "progid");
  progId.fields.push_back(StepField::Text("progId", "Vornalix.ShareProps"));
  if (failed != "progid") {
    progId.fields.push_back(StepField::Text("clsid", "{0EA0CDBC-4F2F-460A-B286-988AF1EB6DDC}"));
  }
  explanation.steps.push_back(progId);
  ExplainStep found;
  found.what = "registration";
  found.fields.push_back(StepField::Text("progIdHive", registration.progIdHive));
  if (registration.clsidHive != nullptr) {
    found.fields.push_back(StepField::Text("clsidHive", registration.clsidHive));
    if (registration.clsidHive[0] != '\0') {
      found.fields.push_back(StepField::Text("serverKind", registration.serverKind));
      found.fields.push_back(StepField::Text("serverPath", registration.serverPath));
      found.fields.push_back(StepField::Flag("serverExists", registration.serverExists));
    }
  }
  explanation.steps.push_back(found);
  ExplainStep apartment;
  apartment.what = "apartment";
  explanation.steps.push_back(apartment);
  if (failed == "progid") {
    return explanation;
  }
  ExplainStep create = Step("create", failed == "create" ? result : 0, failed == "create");
  if (failed != "create") {
    create.fields.push_back(StepField::Flag("proxy", proxy));
  }
  explanation.steps.push_back(create);
  if (failed == "create") {
    return explanation;
  }
  explanation.steps.push_back(Step("member", failed == "member" ? result : 0, failed == "member"));
  if (failed == "member") {
    return explanation;
  }
  ExplainStep call = Step("call", failed == "call" ? result : 0, failed == "call");
  call.fields.push_back(StepField::Text("property", property));
  explanation.steps.push_back(call);
  if (failed == "release") {
    explanation.steps.push_back(Step("release", result, true));
  } else if (failed == "answer-check") {
    ExplainStep check;
    check.what = "answer-check";
    check.failed = true;
    explanation.steps.push_back(check);
  }
  return explanation;
}

struct Row {
  const char* cause;
  Explanation explanation;
  std::string advice;
};

const std::string kRegister = "(`ShareProps.exe /RegServer /Machine`)";

std::vector<Row> Rows() {
  const Registration notRegistered = {"", nullptr, "", "", false};
  const Registration perUserOnly = {"HKCU", "HKLM", "LocalServer32", "C:\\s\\ShareProps.exe", true};
  const Registration programGone = {"HKLM", "HKLM", "LocalServer32", "Z:\\gone\\ShareProps.exe",
                                    false};
  const Registration noServerKey = {"HKLM", "", "", "", false};
  Explanation differ = Lookup(kLocalServer, "", 0);
  differ.answer = "VT_BSTR \"eu-west\"";
  differ.dllAnswer = "VT_I4 99";
  return {
      {"not registered", Lookup(notRegistered, "progid", kClassString),
       "the ShareProps component is not registered for this user or machine: register its "
       "server " +
           kRegister},
      {"registered for the user where COM reads no user classes",
       Lookup(perUserOnly, "progid", kClassString),
       "Vornalix.ShareProps is registered for this user only, and COM here did not read it "
       "(Wine reads no per-user classes): register it for the machine " +
           kRegister},
      {"registered, but COM can't read it", Lookup(kLocalServer, "progid", kClassString),
       "Vornalix.ShareProps is registered, but COM could not read its class (CO_E_CLASSSTRING): "
       "register its server again " +
           kRegister},
      {"no COM on the thread", Lookup(kLocalServer, "create", 0x800401F0),
       "this thread has no COM: the host must call CoInitializeEx first"},
      {"the registered program is gone", Lookup(programGone, "create", 0x80040154),
       "the ShareProps server registered for this class, \"Z:\\gone\\ShareProps.exe\", is not "
       "there: put it back, or register it from where it is now " +
           kRegister},
      {"no server key", Lookup(noServerKey, "create", 0x80040154),
       "the class {0EA0CDBC-4F2F-460A-B286-988AF1EB6DDC} has no server registered: register the "
       "ShareProps server again " +
           kRegister},
      {"class not registered for this process", Lookup(kLocalServer, "create", 0x80040154),
       "COM found no server of the ShareProps class that this process can start: register the "
       "server again " +
           kRegister},
      {"a server that doesn't make the class", Lookup(kInprocServer, "create", 0x80040111),
       "the server registered for the class, \"C:\\s\\scripted.dll\", does not make it "
       "(CLASS_E_CLASSNOTAVAILABLE): another server holds the registration; register the "
       "ShareProps server again " +
           kRegister},
      {"creation refused", Lookup(kLocalServer, "create", 0x80070005),
       "COM refused this user the ShareProps server (access denied): its launch and access "
       "permissions must allow the host's user"},
      {"the server didn't start", Lookup(kLocalServer, "create", 0x80080005),
       "the ShareProps server \"C:\\s\\ShareProps.exe\" did not start, or did not offer its "
       "class in time: run it as COM does (`\"C:\\s\\ShareProps.exe\" /Embedding`) to see why"},
      {"creation failed otherwise", Lookup(kLocalServer, "create", 0x8007000E),
       "creating the ShareProps component failed with E_OUTOFMEMORY, which this tool can't "
       "explain further: step 4 has the platform's text for it"},
      {"a fault contained in creation", Lookup(kInprocServer, "create", 0xE05C0001),
       "the component's own code crashed in creation (0xE05C0001); the library stopped it and "
       "the host got its default: fix or replace the in-process server \"C:\\s\\scripted.dll\""},
      {"a fault contained in GetProperty", Lookup(kInprocServer, "call", 0xC0000005),
       "the component's own code crashed in GetProperty for \"Region\" "
       "(EXCEPTION_ACCESS_VIOLATION); the library stopped it and the host got its default: fix "
       "or replace the in-process server \"C:\\s\\scripted.dll\""},
      {"a fault contained in the release", Lookup(kInprocServer, "release", 0xE05C0001),
       "the component's own code crashed in its release (0xE05C0001); the library stopped it "
       "and the host got its default: fix or replace the in-process server "
       "\"C:\\s\\scripted.dll\""},
      {"a fault code through a proxy is only a code",
       Lookup(kLocalServer, "call", 0xC0000005, true),
       "ShareProps failed GetProperty for \"Region\" with EXCEPTION_ACCESS_VIOLATION, which "
       "this tool can't explain further: step 6 has the platform's text for it"},
      {"no GetProperty member", Lookup(kInprocServer, "member", 0x80020006),
       "the object registered as Vornalix.ShareProps has no GetProperty member: another "
       "component holds its ProgID; register the ShareProps server again " +
           kRegister},
      {"the component's own error", Lookup(kLocalServer, "call", 0x80020009, true),
       "ShareProps failed GetProperty for \"Region\" with an error of its own "
       "(DISP_E_EXCEPTION): the cause is in the component; its server's messages say why"},
      {"the SubID call's own error", Lookup(kLocalServer, "call", 0x80020009, true, "SubID"),
       "ShareProps failed GetProperty for \"SubID\" with an error of its own "
       "(DISP_E_EXCEPTION): the cause is in the component; its server's messages say why"},
      {"the call refused", Lookup(kLocalServer, "call", 0x80020005, true),
       "the component registered as Vornalix.ShareProps refused GetProperty for \"Region\" as "
       "the library calls it (DISP_E_TYPEMISMATCH): it is no ShareProps server; register the "
       "reference server " +
           kRegister},
      {"the server's process ended", Lookup(kLocalServer, "call", 0x800706BA, true),
       "the ShareProps server's process ended during GetProperty for \"Region\" "
       "(RPC_S_SERVER_UNAVAILABLE): COM starts it again at the next lookup; if it keeps ending, "
       "its own messages say why"},
      {"the server crashed in its process", Lookup(kLocalServer, "call", 0x80010105, true),
       "the ShareProps server crashed in its own process during GetProperty for \"Region\" "
       "(RPC_E_SERVERFAULT): the host is unharmed, but the server needs fixing"},
      {"S_FALSE", Lookup(kLocalServer, "call", 1, true),
       "ShareProps answered GetProperty for \"Region\" with S_FALSE, a success code other than "
       "S_OK, which counts as a failure: the component must answer S_OK"},
      {"a null object", Lookup(kInprocServer, "answer-check", 0),
       "ShareProps answered a null object for \"Region\", which no host can use: the component "
       "must answer a value, or VT_EMPTY for none"},
      {"a code the tool doesn't know", Lookup(kLocalServer, "call", 0x80041234, true),
       "ShareProps failed GetProperty for \"Region\" with 0x80041234, which this tool can't "
       "explain further: step 6 has the platform's text for it"},
      {"the module answered otherwise", differ,
       "Tarvolin.DLL answered otherwise than the lookup explained above: use the tarvolin-query "
       "of the DLL's own dist, or ask again if the properties changed meanwhile"},
      {"answered: nothing to do", Lookup(kLocalServer, "", 0, true), ""},
  };
}

TEST(Advice, EachCauseEndsInItsPlainLine) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.cause);
    EXPECT_EQ(LookupAdvice(row.explanation), row.advice);
    const std::string text = FormatExplanationText(row.explanation);
    if (row.advice.empty()) {
      EXPECT_EQ(text.find("\nfix: "), std::string::npos) << text;
    } else {
      const std::string last = "\nfix: " + row.advice + "\n";
      ASSERT_GE(text.size(), last.size());
      EXPECT_EQ(text.substr(text.size() - last.size()), last) << "the text's last line";
    }
  }
}

TEST(Advice, FaultCodesAreThoseOfStructuredExceptions) {
  EXPECT_TRUE(IsFaultCode(0xC0000005u));  // EXCEPTION_ACCESS_VIOLATION
  EXPECT_TRUE(IsFaultCode(0xE06D7363u));  // a C++ throw of Visual C++
  EXPECT_TRUE(IsFaultCode(0xE05C0001u));  // the scripted component's
  EXPECT_FALSE(IsFaultCode(0x80070005u));
  EXPECT_FALSE(IsFaultCode(0x8001010Eu));  // RPC_E_WRONG_THREAD
  EXPECT_FALSE(IsFaultCode(0x80020009u));
}

}  // namespace
}  // namespace tarvolin::query
