// tarvolin-query --explain as a person or a script runs it, against the real ShareProps
// server: this program provides properties for the tool's process ID, runs the tool and
// reads what it printed and how it ended. Run under Wine with the server registered.
//
//   explain_tool_test [GTEST OPTIONS] TOOL_PATH OTHER_MODULE_PATH
//
// OTHER_MODULE_PATH is a module whose GetConnectionProperty answers otherwise than the
// library (other_answer_module.cpp). Each case is a GoogleTest test (ExplainTool.<title>).
// Exit code 0 when every test passed, 1 when one failed, 2 for a bad command line.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "demo/host_process.h"
#include "demo/provided_host_run.h"
#include "demo/share_props_client.h"
#include "tests/end_to_end/store_suite.h"
#include "tests/lookup/log_status_table.h"
#include "tests/support/row_names.h"
#include "tests/wine/support/crash_filter.h"

namespace tarvolin::demo {
namespace {

constexpr DWORD kToolTimeoutMs = 60 * 1000;
constexpr DWORD kAnswered = 0;
constexpr DWORD kAnswersDiffer = 6;

struct ToolCase {
  const char* title;
  std::vector<ProvidedProperty> provided;  // for the tool's process ID
  std::vector<std::wstring> arguments;
  DWORD exitCode;
  std::vector<std::string> expected;  // each must be in the output
};

std::vector<ToolCase> Cases(const std::wstring& otherModule) {
  using P = ProvidedProperty;
  return {
      {"nothing stored: the default, for an empty answer",
       {P::Text(L"region", L"lower case")},
       {L"--explain", L"--json", L"--default-int", L"5", L"Region"},
       kAnswered,
       {"\"what\":\"progid\"", "\"clsid\":\"{0EA0CDBC-4F2F-460A-B286-988AF1EB6DDC}\"",
        "\"serverKind\":\"LocalServer32\"", "\"serverExists\":true", "\"dispid\":1",
        "\"answerType\":\"VT_EMPTY\"", "\"answer\":\"VT_I4 5\"", "\"rule\":\"default-for-empty\"",
        "\"failedStep\":null", "\"moduleAnswer\":\"VT_I4 5\",\"same\":true,\"advice\":null}"}},
      {"a string provided for the tool's process",
       {P::Text(L"Region", L"eu-west")},
       {L"--explain", L"--json", L"Region"},
       kAnswered,
       {"\"answerType\":\"VT_BSTR\"", "\"answer\":\"VT_BSTR \\\"eu-west\\\"\"",
        "\"rule\":\"answer\"", "\"same\":true,\"advice\":null}"}},
      {"LogStatus with the deciding SubID: the rule decides",
       {P::Text(L"SubID", lookup_test::kDecidingSubId), P::Integer(L"LogStatus", 7)},
       {L"--explain", L"--json", L"--default-int", L"5", L"LogStatus"},
       kAnswered,
       {std::string("\"subId\":\"VT_BSTR \\\"") + lookup_test::kDecidingSubIdText +
            "\\\"\",\"decided\":true",
        "\"answer\":\"VT_I4 1\"", "\"rule\":\"logstatus-rule\"", "\"same\":true,\"advice\":null}"}},
      {"the explanation for people: one numbered line per step",
       {P::Text(L"Region", L"eu-west")},
       {L"--explain", L"Region"},
       kAnswered,
       {"Explaining \"Region\" for process ", " 1. progid: Vornalix.ShareProps is {",
        // ShareProps.exe is a local server, reached through a standard proxy.
        " 4. create: CoCreateInstance with class context 7: created, a proxy (its server runs "
        "elsewhere; no frame from here on)",
        " 6. call: GetProperty(", "answer: VT_BSTR \"eu-west\", the component's answer",
        "module: VT_BSTR \"eu-west\", the same"}},
      {"a module that answers otherwise: the tool says so and ends with 6",
       {P::Text(L"Region", L"eu-west")},
       {L"--dll", otherModule, L"--explain", L"Region"},
       kAnswersDiffer,
       {"answer: VT_BSTR \"eu-west\", the component's answer",
        "module: VT_I4 99, NOT the answer explained above",
        "fix: Tarvolin.DLL answered otherwise than the lookup explained above: use the "
        "tarvolin-query of the DLL's own dist, or ask again if the properties changed "
        "meanwhile"}},
  };
}

void RunCase(SharePropsClient& store, const std::wstring& toolPath, const ToolCase& testCase) {
  std::wstring line = QuoteArgument(toolPath);
  for (const std::wstring& argument : testCase.arguments) {
    line += L" " + QuoteArgument(argument);
  }
  const ProvidedHostRun run = RunHostWithProperties(store, line, testCase.provided, kToolTimeoutMs);
  ASSERT_TRUE(run.error.empty()) << testCase.title << ": " << run.error;
  std::string missing;
  for (const std::string& expected : testCase.expected) {
    if (run.host.output.find(expected) == std::string::npos) {
      missing += "\n  missing: " + expected;
    }
  }
  const bool ended = run.host.finished && run.host.exitCode == testCase.exitCode;
  EXPECT_TRUE(ended && missing.empty())
      << testCase.title << (ended ? "" : " (ended with " + std::to_string(run.host.exitCode) + ")")
      << missing << (ended && missing.empty() ? "" : "\n  output:\n" + run.host.output);
}

// One case against the store, which every case shares.
class ExplainTool : public StoreSuite {
 public:
  ExplainTool(std::wstring toolPath, ToolCase testCase)
      : toolPath_(std::move(toolPath)), testCase_(std::move(testCase)) {}

  void TestBody() override { RunCase(Store(), toolPath_, testCase_); }

 private:
  const std::wstring toolPath_;
  const ToolCase testCase_;
};

// The cases' tests, named by their titles.
void RegisterCases(const std::wstring& toolPath, const std::wstring& otherModule) {
  for (const ToolCase& testCase : Cases(otherModule)) {
    testing::RegisterTest("ExplainTool", table_rows::TestName(testCase.title).c_str(), nullptr,
                          nullptr, __FILE__, __LINE__,
                          [=]() -> ExplainTool* { return new ExplainTool(toolPath, testCase); });
  }
}

}  // namespace
}  // namespace tarvolin::demo

int wmain(int argc, wchar_t** argv) {
  crash_filter::Install();
  testing::InitGoogleTest(&argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: explain_tool_test [GTEST OPTIONS] TOOL_PATH OTHER_MODULE_PATH\n");
    return 2;
  }
  tarvolin::demo::RegisterCases(argv[1], argv[2]);
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    std::fprintf(stderr, "COM initialisation failed\n");
    return 2;
  }
  const int exitCode = RUN_ALL_TESTS();
  CoUninitialize();
  return exitCode;
}
