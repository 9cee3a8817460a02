// Tarvolin.DLL across processes: this program provides properties through the ShareProps
// server for another process's ID, and that process (tarvolin-query, a host that loads the
// DLL) is answered through the server. Run under Wine with the server registered. Each case
// is a GoogleTest test (CrossProcess.<title>).
//
//   end_to_end_test [GTEST OPTIONS] HOST_PATH
//
// Exit code 0 when every test passed, 1 when one failed, 2 for a bad command line.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "demo/host_process.h"
#include "demo/provided_host_run.h"
#include "demo/share_props_client.h"
#include "tests/support/row_names.h"

namespace tarvolin::demo {
namespace {

constexpr DWORD kHostTimeoutMs = 60 * 1000;

struct CrossProcessCase {
  const char* title;
  std::vector<ProvidedProperty> provided;  // for the host's process ID
  std::wstring asked;
  std::vector<std::wstring> defaultArguments;
  const char* expected;  // the host's one-line answer
};

std::vector<CrossProcessCase> Cases() {
  using P = ProvidedProperty;
  return {
      {"a string property provided for the host",
       {P::Text(L"Region", L"eu-west")},
       L"Region",
       {L"--default-str", L"unknown"},
       "VT_BSTR \"eu-west\""},
      // The store compares names exactly, as the library does.
      {"a property the host lacks: its default",
       {P::Text(L"gateway", L"lower case")},
       L"Gateway",
       {L"--default-int", L"42"},
       "VT_I4 42"},
      {"LogStatus with SubID \"super\": 1 over the stored value and the default",
       {P::Text(L"SubID", L"super"), P::Integer(L"LogStatus", 7)},
       L"LogStatus",
       {L"--default-int", L"5"},
       "VT_I4 1"},
      {"LogStatus with SubID \"Super\": its stored value",
       {P::Text(L"SubID", L"Super"), P::Integer(L"LogStatus", 7)},
       L"LogStatus",
       {L"--default-int", L"5"},
       "VT_I4 7"},
      {"LogStatus with SubID \"Super\" and none stored: the default",
       {P::Text(L"SubID", L"Super")},
       L"LogStatus",
       {L"--default-int", L"5"},
       "VT_I4 5"},
  };
}

// Properties under process IDs other than the host's: a library that asked with the wrong
// ID (this provider's, its host's parent, or none at all) would be answered these.
std::vector<DWORD> DecoyProcessIds() { return {GetCurrentProcessId(), 0}; }

std::vector<ProvidedProperty> Decoys() {
  using P = ProvidedProperty;
  return {P::Text(L"Region", L"wrong process"), P::Integer(L"Gateway", 13),
          P::Text(L"SubID", L"super"), P::Integer(L"LogStatus", 9)};
}

std::wstring HostCommandLine(const std::wstring& hostPath, const CrossProcessCase& testCase) {
  std::wstring line = QuoteArgument(hostPath);
  for (const std::wstring& argument : testCase.defaultArguments) {
    line += L" " + QuoteArgument(argument);
  }
  return line + L" " + QuoteArgument(testCase.asked);
}

// Nothing of the host is left in the store once its run is over.
bool HostPropertiesGone(SharePropsClient& store, DWORD hostId, const CrossProcessCase& testCase,
                        std::string* left) {
  for (const ProvidedProperty& property : testCase.provided) {
    VARIANT value;
    VariantInit(&value);
    const HRESULT asked = store.GetProperty(hostId, property.name, &value);
    const bool gone = asked == S_OK && value.vt == VT_EMPTY;
    VariantClear(&value);
    if (!gone) {
      *left = Narrow(property.name);
      return false;
    }
  }
  return true;
}

void RunCase(SharePropsClient& store, const std::wstring& hostPath,
             const CrossProcessCase& testCase) {
  const ProvidedHostRun run = RunHostWithProperties(store, HostCommandLine(hostPath, testCase),
                                                    testCase.provided, kHostTimeoutMs);
  ASSERT_TRUE(run.error.empty()) << testCase.title << ": " << run.error;
  const std::string answer = TrimmedLine(run.host.output);
  const bool answered = run.host.finished && run.host.exitCode == 0;
  EXPECT_TRUE(answered && answer == testCase.expected)
      << testCase.title << ": " << answer
      << (answered ? "" : " (host ended with " + std::to_string(run.host.exitCode) + ")")
      << (answer == testCase.expected ? "" : ", expected " + std::string(testCase.expected));
  std::string left;
  EXPECT_TRUE(run.cleared == S_OK && HostPropertiesGone(store, run.hostId, testCase, &left))
      << "its properties are cleared afterwards"
      << (run.cleared == S_OK ? "" : ": ClearProperties gave " + HresultText(run.cleared))
      << (left.empty() ? "" : ": " + left + " is still there");
}

// One case against the store, which every case shares with the decoys in it.
class CrossProcess : public testing::Test {
 public:
  CrossProcess(std::wstring hostPath, CrossProcessCase testCase)
      : hostPath_(std::move(hostPath)), testCase_(std::move(testCase)) {}

  static void SetUpTestSuite() {
    store_ = new SharePropsClient;
    const HRESULT connected = store_->Connect();
    if (connected != S_OK) {
      problem_ = "can't create " + Narrow(kSharePropsProgId) + ": " + HresultText(connected);
      return;
    }
    for (const DWORD decoyId : DecoyProcessIds()) {
      for (const ProvidedProperty& decoy : Decoys()) {
        if (store_->SetProperty(decoyId, decoy) != S_OK) {
          problem_ = "can't provide the decoy " + decoy.Describe();
          return;
        }
      }
    }
  }

  static void TearDownTestSuite() {
    for (const DWORD decoyId : DecoyProcessIds()) {
      store_->ClearProperties(decoyId);
    }
    delete store_;
    store_ = nullptr;
  }

  void SetUp() override { ASSERT_EQ(problem_, ""); }
  void TestBody() override { RunCase(*store_, hostPath_, testCase_); }

 private:
  static SharePropsClient* store_;
  static std::string problem_;
  const std::wstring hostPath_;
  const CrossProcessCase testCase_;
};

SharePropsClient* CrossProcess::store_ = nullptr;
std::string CrossProcess::problem_;

// The cases' tests, named by their titles.
void RegisterCases(const std::wstring& hostPath) {
  for (const CrossProcessCase& testCase : Cases()) {
    testing::RegisterTest("CrossProcess", table_rows::TestName(testCase.title).c_str(), nullptr,
                          nullptr, __FILE__, __LINE__,
                          [=]() -> CrossProcess* { return new CrossProcess(hostPath, testCase); });
  }
}

}  // namespace
}  // namespace tarvolin::demo

int wmain(int argc, wchar_t** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: end_to_end_test [GTEST OPTIONS] HOST_PATH\n");
    return 2;
  }
  tarvolin::demo::RegisterCases(argv[1]);
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    std::fprintf(stderr, "COM initialisation failed\n");
    return 2;
  }
  const int exitCode = RUN_ALL_TESTS();
  CoUninitialize();
  return exitCode;
}
