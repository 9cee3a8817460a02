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

#include "demo/host_cases.h"
#include "demo/host_process.h"
#include "demo/provided_host_run.h"
#include "demo/share_props_client.h"
#include "error_text/error_text.h"
#include "tests/lookup/log_status_table.h"
#include "tests/support/row_names.h"
#include "tests/wine/support/crash_filter.h"

namespace tarvolin::demo {
namespace {

constexpr DWORD kHostTimeoutMs = 60 * 1000;

// The demo's cases, and one of the test's own.
std::vector<HostCase> Cases() {
  std::vector<HostCase> cases = HostCases(lookup_test::kDecidingSubId);
  cases.push_back({"LogStatus, another SubID and none stored: the default",
                   {ProvidedProperty::Text(L"SubID", L"Super")},
                   L"LogStatus",
                   {L"--default-int", L"5"},
                   "VT_I4 5",
                   "VT_I4 5"});
  return cases;
}

// Properties under process IDs other than the host's: a library that asked with the wrong
// ID (this provider's, its host's parent, or none at all) would be answered these.
std::vector<DWORD> DecoyProcessIds() { return {GetCurrentProcessId(), 0}; }

std::vector<ProvidedProperty> Decoys() {
  using P = ProvidedProperty;
  return {P::Text(L"Region", L"wrong process"), P::Integer(L"Gateway", 13),
          P::Text(L"SubID", lookup_test::kDecidingSubId), P::Integer(L"LogStatus", 9)};
}

// Nothing of the host is left in the store once its run is over.
bool HostPropertiesGone(SharePropsClient& store, DWORD hostId, const HostCase& testCase,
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

void RunCase(SharePropsClient& store, const std::wstring& hostPath, const HostCase& testCase) {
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
      << (run.cleared == S_OK ? "" : ": ClearProperties gave " + ErrorText(run.cleared))
      << (left.empty() ? "" : ": " + left + " is still there");
}

// One case against the store, which every case shares with the decoys in it.
class CrossProcess : public testing::Test {
 public:
  CrossProcess(std::wstring hostPath, HostCase testCase)
      : hostPath_(std::move(hostPath)), testCase_(std::move(testCase)) {}

  static void SetUpTestSuite() {
    store_ = new SharePropsClient;
    const HRESULT connected = store_->Connect();
    if (connected != S_OK) {
      problem_ = "can't create " + Narrow(kSharePropsProgId) + ": " + ErrorText(connected);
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
  const HostCase testCase_;
};

SharePropsClient* CrossProcess::store_ = nullptr;
std::string CrossProcess::problem_;

// The cases' tests, named by their titles.
void RegisterCases(const std::wstring& hostPath) {
  for (const HostCase& testCase : Cases()) {
    testing::RegisterTest("CrossProcess", table_rows::TestName(testCase.title).c_str(), nullptr,
                          nullptr, __FILE__, __LINE__,
                          [=]() -> CrossProcess* { return new CrossProcess(hostPath, testCase); });
  }
}

}  // namespace
}  // namespace tarvolin::demo

int wmain(int argc, wchar_t** argv) {
  crash_filter::Install();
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
