// tarvolin-query --explain's lookup under the real COM runtime, one row per reason a host
// gets its default, and the answers that are not the default. Each row runs the tool's
// explanation (the library's lookup code with the tool's observer) in this process, against
// the scripted server that the "tests" prefix registers for "Vornalix.ShareProps", with the
// registry changed for the row where it needs to be; then it asks Tarvolin.DLL the same, in
// the same conditions, and checks that both answer alike.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "lookup/share_props_names.h"
#include "platform_api.h"
#include "tests/lookup/log_status_table.h"
#include "tests/lookup/lookup_environment.h"
#include "tests/support/row_names.h"
#include "tests/support/script_fixture.h"
#include "tests/support/scripted_component.h"
#include "tests/support/test_values.h"
#include "tests/wine/host/host_modules.h"
#include "tools/query/advice.h"
#include "tools/query/explain.h"
#include "tools/query/explanation.h"
#include "tools/query/variant_text.h"

namespace {

using scripted::ClearedVariant;
using scripted::Script;
using scripted::Value;
using tarvolin::query::AnswerRule;
using tarvolin::query::ExplainStep;
using tarvolin::query::Explanation;
using tarvolin::query::StepField;

// Used under both HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, as classes are kept at the same path
// in each.
const std::wstring kClasses = L"Software\\Classes\\";
// A class that only this test registers: a local server whose program is not there.
const std::wstring kMissingServerClsid = L"{6C1E2F0B-5D7A-4E43-9B0C-3F1A2D8E7C51}";
// Nothing may exist at this path, since the row that uses it expects serverExists to be false and
// creation to fail.
const std::wstring kMissingServerPath = L"Z:\\tarvolin-nowhere\\ShareProps.exe";

// Writes the key's unnamed value, creating the key if needed. The size is in bytes and includes
// the terminator: a CLSID of 38 characters takes 39 * 2 = 78.
bool SetDefault(HKEY root, const std::wstring& key, const std::wstring& value) {
  return RegSetKeyValueW(root, key.c_str(), nullptr, REG_SZ, value.c_str(),
                         static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

// A change to the registry for one row, undone after it.
class RegistryChange {
 public:
  // Rows hold their change as a unique_ptr to this base, so the destructor must be virtual for the
  // derived class's undo to run.
  virtual ~RegistryChange() = default;
};

// The ProgID only in HKCU\Software\Classes, as a per-user registration leaves it.
class PerUserOnly : public RegistryChange {
 public:
  PerUserOnly() {
    // The member removed_ is constructed before this body runs, so the ProgID is already taken
    // away when the per-user one is written.
    EXPECT_TRUE(removed_.Removed());
    EXPECT_TRUE(SetDefault(HKEY_CURRENT_USER, kClasses + tarvolin::kSharePropsProgId + L"\\CLSID",
                           SCRIPTED_SERVER_CLSID));
  }
  ~PerUserOnly() override {
    // Deletes the per-user ProgID key with its CLSID subkey. The body runs before removed_ is
    // destroyed, so the undo goes in the reverse order of the setup.
    RegDeleteTreeW(HKEY_CURRENT_USER, (kClasses + tarvolin::kSharePropsProgId).c_str());
  }

 private:
  lookup_test::ProgIdRemoved removed_;
};

// The ProgID names a local server whose program is missing.
class ProgramMissing : public RegistryChange {
 public:
  ProgramMissing() {
    const std::wstring classKey = kClasses + L"CLSID\\" + kMissingServerClsid;
    // The path is stored in quotes, as a command line is, while the row expects serverPath without
    // them. The class is written before the ProgID is pointed at it.
    EXPECT_TRUE(SetDefault(HKEY_LOCAL_MACHINE, classKey + L"\\LocalServer32",
                           L"\"" + kMissingServerPath + L"\""));
    EXPECT_TRUE(SetDefault(HKEY_LOCAL_MACHINE, kClasses + tarvolin::kSharePropsProgId + L"\\CLSID",
                           kMissingServerClsid));
  }
  ~ProgramMissing() override {
    // Puts back the scripted server's CLSID instead of a saved value, so it relies on the ProgID
    // having named that server before. This comes first so that the ProgID doesn't name a class
    // already deleted.
    SetDefault(HKEY_LOCAL_MACHINE, kClasses + tarvolin::kSharePropsProgId + L"\\CLSID",
               SCRIPTED_SERVER_CLSID);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (kClasses + L"CLSID\\" + kMissingServerClsid).c_str());
  }
};

// Needs no code of its own to undo: the change lasts as long as the member removed_.
class NotRegistered : public RegistryChange {
 public:
  NotRegistered() { EXPECT_TRUE(removed_.Removed()); }

 private:
  lookup_test::ProgIdRemoved removed_;
};

struct ExplainRow {
  const char* title;
  const char* property;
  std::function<void(Script&)> script;
  std::function<std::unique_ptr<RegistryChange>()> registry;  // may be empty
  bool withoutCom;
  // The step that ended the lookup ("" when none did) and its result; 0 takes any failure.
  const char* failedStep;
  HRESULT failure;
  AnswerRule rule;
  const char* answer;  // the default is VT_I4 5
  // Further checks of the explanation, where the row has more to say.
  std::function<void(const Explanation&)> check;
  // The plain line that ends the explanation, written out whole; "" when there is none.
  std::string advice = "";
  // Faults of the scripted server's own code, for the row (may be empty).
  std::function<void(ScriptedServerConfiguration&)> serverFaults = {};
};

const std::string kRegister = "(`ShareProps.exe /RegServer /Machine`)";

// The scripted server's DLL as the prefix registers it: in-process faults name it.
std::string ScriptedServerPath() {
  std::string path = "Z:";
  for (const char* c = SCRIPTED_SERVER_PATH; *c != '\0'; ++c) {
    path += *c == '/' ? '\\' : *c;
  }
  return path;
}

// Returns the first step of that name. A LogStatus lookup can have more than one "call" step, so a
// check on a later one has to reach it another way, as with steps.back(). The pointer is into
// explanation and is good only while its steps stay unchanged.
const ExplainStep* FindStep(const Explanation& explanation, const std::string& what) {
  for (const ExplainStep& step : explanation.steps) {
    if (step.what == what) {
      return &step;
    }
  }
  return nullptr;
}

const StepField* FindField(const ExplainStep& step, const std::string& key) {
  for (const StepField& field : step.fields) {
    if (field.key == key) {
      return &field;
    }
  }
  return nullptr;
}

// A missing step or field reads as "(none)", which keeps it apart from a field that is there but
// empty, such as progIdHive when nothing is registered.
std::string TextField(const Explanation& explanation, const char* what, const char* key) {
  const ExplainStep* step = FindStep(explanation, what);
  const StepField* field = step == nullptr ? nullptr : FindField(*step, key);
  return field == nullptr ? "(none)" : field->text;
}

// A missing step or field reads as false, the same as a flag that is not set.
bool FlagField(const Explanation& explanation, const char* what, const char* key) {
  const ExplainStep* step = FindStep(explanation, what);
  const StepField* field = step == nullptr ? nullptr : FindField(*step, key);
  return field != nullptr && field->flag;
}

std::vector<ExplainRow> Rows() {
  const auto none = [](Script&) {};
  const auto nothingMore = [](const Explanation&) {};
  return {
      {"not registered", "Region",
       [](Script& s) { s.Answer(WIDE("Region"), Value::Text(WIDE("x"))); },
       [] { return std::make_unique<NotRegistered>(); }, false, "progid", CO_E_CLASSSTRING,
       AnswerRule::kDefaultAfterFailure, "VT_I4 5",
       [](const Explanation& e) {
         EXPECT_EQ(TextField(e, "registration", "progIdHive"), "");
         EXPECT_EQ(FindStep(e, "create"), nullptr) << "nothing is created without a class";
       },
       "the ShareProps component is not registered for this user or machine: register its "
       "server " +
           kRegister},
      // Wine 8 reads classes only from HKLM, so a per-user registration is not found there;
      // the registration step shows where it is.
      {"registered only under the other hive", "Region", none,
       [] { return std::make_unique<PerUserOnly>(); }, false, "progid", CO_E_CLASSSTRING,
       AnswerRule::kDefaultAfterFailure, "VT_I4 5",
       [](const Explanation& e) {
         EXPECT_EQ(TextField(e, "registration", "progIdHive"), "HKCU");
         EXPECT_EQ(TextField(e, "registration", "clsidHive"), "HKLM");
       },
       "Vornalix.ShareProps is registered for this user only, and COM here did not read it "
       "(Wine reads no per-user classes): register it for the machine " +
           kRegister},
      {"registered program missing", "Region", none,
       [] { return std::make_unique<ProgramMissing>(); }, false, "create", 0,
       AnswerRule::kDefaultAfterFailure, "VT_I4 5",
       [](const Explanation& e) {
         EXPECT_EQ(TextField(e, "progid", "clsid"), "{6C1E2F0B-5D7A-4E43-9B0C-3F1A2D8E7C51}");
         EXPECT_EQ(TextField(e, "registration", "serverKind"), "LocalServer32");
         EXPECT_EQ(TextField(e, "registration", "serverPath"),
                   "Z:\\tarvolin-nowhere\\ShareProps.exe");
         EXPECT_FALSE(FlagField(e, "registration", "serverExists"));
       },
       "the ShareProps server registered for this class, \"Z:\\tarvolin-nowhere\\ShareProps.exe\", "
       "is not there: put it back, or register it from where it is now " +
           kRegister},
      {"no COM on the thread",
       "Region",
       [](Script& s) { s.Answer(WIDE("Region"), Value::Text(WIDE("x"))); },
       {},
       true,
       "create",
       CO_E_NOTINITIALIZED,
       AnswerRule::kDefaultAfterFailure,
       "VT_I4 5",
       [](const Explanation& e) {
         EXPECT_EQ(TextField(e, "apartment", "apartment"), "none");
         const ExplainStep* apartment = FindStep(e, "apartment");
         ASSERT_NE(apartment, nullptr);
         EXPECT_EQ(apartment->result, static_cast<std::uint32_t>(CO_E_NOTINITIALIZED));
       },
       "this thread has no COM: the host must call CoInitializeEx first"},
      {"creation refused",
       "Region",
       [](Script& s) { s.RefuseCreation(E_ACCESSDENIED); },
       {},
       false,
       "create",
       E_ACCESSDENIED,
       AnswerRule::kDefaultAfterFailure,
       "VT_I4 5",
       [](const Explanation& e) {
         EXPECT_EQ(TextField(e, "registration", "serverKind"), "InprocServer32");
         EXPECT_TRUE(FlagField(e, "registration", "serverExists"));
         EXPECT_EQ(TextField(e, "apartment", "apartment"), "MAINSTA");
       },
       "COM refused this user the ShareProps server (access denied): its launch and access "
       "permissions must allow the host's user"},
      {"unknown member",
       "Region",
       [](Script& s) { s.ForgetMembers(); },
       {},
       false,
       "member",
       DISP_E_UNKNOWNNAME,
       AnswerRule::kDefaultAfterFailure,
       "VT_I4 5",
       nothingMore,
       "the object registered as Vornalix.ShareProps has no GetProperty member: another "
       "component holds its ProgID; register the ShareProps server again " +
           kRegister},
      {"DISP_E_EXCEPTION",
       "Region",
       [](Script& s) { s.Fail(WIDE("Region"), DISP_E_EXCEPTION); },
       {},
       false,
       "call",
       DISP_E_EXCEPTION,
       AnswerRule::kDefaultAfterFailure,
       "VT_I4 5",
       nothingMore,
       "ShareProps failed GetProperty for \"Region\" with an error of its own "
       "(DISP_E_EXCEPTION): the cause is in the component; its server's messages say why"},
      {"S_FALSE",
       "Region",
       [](Script& s) { s.Answer(WIDE("Region"), Value::Text(WIDE("eu-west")), S_FALSE); },
       {},
       false,
       "call",
       S_FALSE,
       AnswerRule::kDefaultAfterFailure,
       "VT_I4 5",
       nothingMore,
       "ShareProps answered GetProperty for \"Region\" with S_FALSE, a success code other than "
       "S_OK, which counts as a failure: the component must answer S_OK"},
      {"a fault contained in GetProperty",
       "Region",
       [](Script& s) { s.Throw(WIDE("Region")); },
       {},
       false,
       "call",
       static_cast<HRESULT>(scripted::kScriptedFaultCode),
       AnswerRule::kDefaultAfterFailure,
       "VT_I4 5",
       [](const Explanation& e) { EXPECT_FALSE(FlagField(e, "create", "proxy")); },
       "the component's own code crashed in GetProperty for \"Region\" (0xE05C0001); the "
       "library stopped it and the host got its default: fix or replace the in-process server "
       "\"" +
           ScriptedServerPath() + "\""},
      {"an access violation contained in the class factory",
       "Region",
       none,
       {},
       false,
       "create",
       static_cast<HRESULT>(EXCEPTION_ACCESS_VIOLATION),
       AnswerRule::kDefaultAfterFailure,
       "VT_I4 5",
       nothingMore,
       "the component's own code crashed in creation (EXCEPTION_ACCESS_VIOLATION); the library "
       "stopped it and the host got its default: fix or replace the in-process server \"" +
           ScriptedServerPath() + "\"",
       [](ScriptedServerConfiguration& c) { c.faultInCreateInstance = kScriptedAccessViolation; }},
      {"a fault contained in the component's release",
       "Region",
       [](Script& s) { s.Answer(WIDE("Region"), Value::Text(WIDE("eu-west"))).FaultOnRelease(); },
       {},
       false,
       "release",
       static_cast<HRESULT>(scripted::kScriptedFaultCode),
       AnswerRule::kDefaultAfterFailure,
       "VT_I4 5",
       nothingMore,
       "the component's own code crashed in its release (0xE05C0001); the library stopped it "
       "and the host got its default: fix or replace the in-process server \"" +
           ScriptedServerPath() + "\""},
      {"a null object answered",
       "Region",
       [](Script& s) { s.Answer(WIDE("Region"), Value::NullInterface(VT_DISPATCH)); },
       {},
       false,
       "answer-check",
       S_OK,
       AnswerRule::kDefaultAfterFailure,
       "VT_I4 5",
       nothingMore,
       "ShareProps answered a null object for \"Region\", which no host can use: the component "
       "must answer a value, or VT_EMPTY for none"},
      {"nothing stored",
       "Region",
       none,
       {},
       false,
       "",
       S_OK,
       AnswerRule::kDefaultForEmpty,
       "VT_I4 5",
       [](const Explanation& e) { EXPECT_EQ(TextField(e, "call", "answerType"), "VT_EMPTY"); }},
      {"an answered string",
       "Region",
       [](Script& s) { s.Answer(WIDE("Region"), Value::Text(WIDE("eu-west"))); },
       {},
       false,
       "",
       S_OK,
       AnswerRule::kAnswer,
       "VT_BSTR \"eu-west\"",
       [](const Explanation& e) {
         EXPECT_EQ(TextField(e, "member", "member"), "GetProperty");
         EXPECT_EQ(TextField(e, "call", "answerType"), "VT_BSTR");
       }},
      {"the LogStatus rule decides",
       "LogStatus",
       [](Script& s) {
         s.Answer(WIDE("SubID"), Value::Text(lookup_test::kDecidingSubId));
         s.Answer(WIDE("LogStatus"), Value::Integer(7));
       },
       {},
       false,
       "",
       S_OK,
       AnswerRule::kLogStatusRule,
       "VT_I4 1",
       [](const Explanation& e) {
         EXPECT_EQ(TextField(e, "call", "property"), "SubID");
         EXPECT_EQ(TextField(e, "logstatus-rule", "subId"),
                   std::string("VT_BSTR \"") + lookup_test::kDecidingSubIdText + "\"");
         EXPECT_TRUE(FlagField(e, "logstatus-rule", "decided"));
       }},
      {"the LogStatus rule doesn't decide",
       "LogStatus",
       [](Script& s) {
         s.Answer(WIDE("SubID"), Value::Text(WIDE("Super")));
         s.Answer(WIDE("LogStatus"), Value::Integer(7));
       },
       {},
       false,
       "",
       S_OK,
       AnswerRule::kAnswer,
       "VT_I4 7",
       [](const Explanation& e) {
         EXPECT_FALSE(FlagField(e, "logstatus-rule", "decided"));
         EXPECT_EQ(e.steps.back().what, "call");
         EXPECT_NE(e.steps.back().detail.find("\"LogStatus\""), std::string::npos);
       }},
  };
}

// Rows print as their title, in test names and failures.
void PrintTo(const ExplainRow& row, std::ostream* out) { *out << row.title; }

class ExplainTest : public testing::TestWithParam<ExplainRow>, protected scripted::ScriptFixture {
 protected:
  void SetUp() override {
    // A failed assertion here skips the test body, but GoogleTest still runs TearDown, which is
    // why that checks configureServer for null again.
    ASSERT_NE(modules_.getConnectionProperty, nullptr) << "Tarvolin.DLL or its entry is missing";
    ASSERT_NE(modules_.configureServer, nullptr) << "the scripted server isn't registered";
    ScriptedServerConfiguration configuration = host::ServedBy(*script_);
    modules_.configureServer(&configuration);
  }

  void TearDown() override {
    if (modules_.configureServer != nullptr) {
      // The server is given a null configuration before the references are counted and before
      // script_ goes away with the fixture.
      modules_.configureServer(nullptr);
    }
    ExpectAllReleased();
  }

  const host::Modules& modules_ = host::LoadedModules();
};

TEST_P(ExplainTest, NamesTheStepThatDecidedAndAnswersAsTheModuleDoes) {
  const ExplainRow& row = GetParam();
  row.script(*script_);
  if (row.serverFaults) {
    ScriptedServerConfiguration configuration = host::ServedBy(*script_);
    row.serverFaults(configuration);
    modules_.configureServer(&configuration);
  }
  std::unique_ptr<RegistryChange> change;
  if (row.registry) {
    change = row.registry();
  }
  const VARIANT fallback = scripted::IntegerVariant(5);
  Explanation explanation;
  std::string moduleAnswer;
  auto both = [&] {
    explanation = tarvolin::query::ExplainLookup(row.property, fallback);
    ClearedVariant answer(modules_.getConnectionProperty(row.property, fallback));
    moduleAnswer = tarvolin::query::DescribeVariant(answer.value);
  };
  if (row.withoutCom) {
    // No implicit MTA either: no thread of this program ever joins it.
    std::thread(both).join();
  } else {
    both();
  }
  explanation.dllAnswer = moduleAnswer;
  SCOPED_TRACE(tarvolin::query::FormatExplanationText(explanation));

  const std::size_t failed = tarvolin::query::FailedStep(explanation);
  if (row.failedStep[0] == '\0') {
    EXPECT_EQ(failed, 0u);
  } else {
    ASSERT_NE(failed, 0u);
    const ExplainStep& step = explanation.steps[failed - 1];
    EXPECT_EQ(step.what, row.failedStep);
    // The answer's own check has no call, so no result.
    const bool called = step.what != "answer-check";
    EXPECT_EQ(step.hasResult, called);
    if (row.failure != 0) {
      EXPECT_EQ(step.result, static_cast<std::uint32_t>(row.failure));
    } else if (called) {
      EXPECT_TRUE(FAILED(static_cast<HRESULT>(step.result)));
    }
    EXPECT_EQ(step.message.empty(), !called);
    // Nothing of the lookup comes after the step that ended it.
    for (std::size_t i = failed; i < explanation.steps.size(); ++i) {
      const std::string& what = explanation.steps[i].what;
      EXPECT_TRUE(what == "registration" || what == "apartment") << what;
    }
  }
  EXPECT_EQ(explanation.rule, row.rule);
  EXPECT_EQ(explanation.answer, row.answer);
  EXPECT_EQ(moduleAnswer, row.answer);
  // Every explanation says which class it looked for and where it is registered.
  ASSERT_GE(explanation.steps.size(), 3u);
  EXPECT_EQ(explanation.steps[0].what, "progid");
  EXPECT_EQ(explanation.steps[1].what, "registration");
  EXPECT_EQ(explanation.steps[2].what, "apartment");
  row.check(explanation);
  // Then the plain line, the text's last.
  EXPECT_EQ(tarvolin::query::LookupAdvice(explanation), row.advice);
  const std::string text = tarvolin::query::FormatExplanationText(explanation);
  const std::string last = "\nfix: " + row.advice + "\n";
  if (row.advice.empty()) {
    EXPECT_EQ(text.find("\nfix: "), std::string::npos);
  } else {
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
  }
}

INSTANTIATE_TEST_SUITE_P(Reasons, ExplainTest, testing::ValuesIn(Rows()),
                         table_rows::RowName<ExplainRow>);

TEST(SystemMessageTest, FailuresGetThePlatformsTextAndOtherSuccessCodesOurs) {
  EXPECT_FALSE(tarvolin::query::SystemMessage(E_ACCESSDENIED).empty());
  EXPECT_EQ(tarvolin::query::SystemMessage(S_OK), "");
  // S_FALSE gets a text although it is a success code, because the lookup treats it as a failed
  // call and the step needs a message to show.
  EXPECT_NE(tarvolin::query::SystemMessage(S_FALSE).find("not S_OK"), std::string::npos);
}

}  // namespace
