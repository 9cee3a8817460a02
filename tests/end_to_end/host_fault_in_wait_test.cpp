// The host's own faults are the host's: a host asks through Tarvolin.DLL for a property that
// the ShareProps server (a local server, in its own process) holds for it, and its own code
// faults while the lookup waits for that server (waiting_host.cpp). The fault must never turn
// into the lookup's default: the host either sees its own fault, as it would without the
// library, or, where the platform's message dispatcher ignores a fault in a window procedure
// (Wine does), gets its real answer. Each row is one host run.
//
//   host_fault_in_wait_test [GTEST OPTIONS] WAITING_HOST MODULE
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <string>

#include "demo/host_process.h"
#include "demo/provided_host_run.h"
#include "demo/share_props_client.h"
#include "error_text/error_text.h"
#include "tests/end_to_end/store_suite.h"
#include "tests/support/row_names.h"
#include "tests/wine/support/crash_filter.h"

namespace tarvolin::demo {
namespace {

constexpr DWORD kHostTimeoutMs = 60 * 1000;
constexpr DWORD kOwnFaultSeen = 3;  // waiting_host's exit code when its own fault reached it
const char* const kAnswered = "answer: VT_BSTR \"eu-west\"";

std::wstring waitingHost;
std::wstring modulePath;

struct WaitCase {
  const char* label;
  const wchar_t* hostCode;  // which of the host's code faults while the lookup waits
  bool ownFaultExpected;    // false: the answer, the fault ignored by the platform or absent
  const char* faultLine;    // what the host printed when its code faulted; "" for none
};

void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.label; }

const WaitCase kWaitCases[] = {
    {"NothingFaults", L"nothing", false, ""},
    // COM calls the filter itself, from its wait inside the lookup: the fault reaches the host.
    {"MessageFilter", L"message-filter", true, "own fault: 0xC0000005 in the message filter"},
    // Wine's dispatcher ignores a fault in a window procedure before any frame sees it; on
    // Windows it reaches the host. Either way the lookup never answers its default for it.
    {"WindowProcedure", L"window-procedure", false, "the window procedure faults"},
};

class HostFaultInWaitTest : public StoreSuite, public testing::WithParamInterface<WaitCase> {};

TEST_P(HostFaultInWaitTest, TheHostsOwnFaultNeverBecomesTheDefault) {
  const WaitCase& c = GetParam();
  const std::wstring commandLine = QuoteArgument(waitingHost) + L" " + QuoteArgument(modulePath) +
                                   L" " + QuoteArgument(c.hostCode);
  const ProvidedHostRun run = RunHostWithProperties(
      Store(), commandLine, {ProvidedProperty::Text(L"Region", L"eu-west")}, kHostTimeoutMs);
  ASSERT_TRUE(run.error.empty()) << run.error;
  const std::string& output = run.host.output;
  ASSERT_TRUE(run.host.finished) << "the host did not end in time: " << output;
  EXPECT_EQ(output.find("answer: VT_I4 5"), std::string::npos) << "the default: " << output;
  if (c.ownFaultExpected) {
    EXPECT_EQ(run.host.exitCode, kOwnFaultSeen) << output;
    EXPECT_NE(output.find(c.faultLine), std::string::npos) << output;
    EXPECT_EQ(output.find("answer:"), std::string::npos) << output;
  } else {
    EXPECT_EQ(run.host.exitCode, 0u) << output;
    EXPECT_NE(output.find(kAnswered), std::string::npos) << output;
    EXPECT_NE(output.find(c.faultLine), std::string::npos) << output;
  }
  EXPECT_EQ(run.cleared, S_OK) << "ClearProperties: " << ErrorText(run.cleared);
}

INSTANTIATE_TEST_SUITE_P(HostCode, HostFaultInWaitTest, testing::ValuesIn(kWaitCases),
                         table_rows::RowName<WaitCase>);

}  // namespace
}  // namespace tarvolin::demo

int wmain(int argc, wchar_t** argv) {
  crash_filter::Install();
  testing::InitGoogleTest(&argc, argv);
  if (argc != 3) {
    std::fputs("usage: host_fault_in_wait_test [GTEST OPTIONS] WAITING_HOST MODULE\n", stderr);
    return 2;
  }
  tarvolin::demo::waitingHost = argv[1];
  tarvolin::demo::modulePath = argv[2];
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    std::fputs("COM initialisation failed\n", stderr);
    return 2;
  }
  const int result = RUN_ALL_TESTS();
  CoUninitialize();
  return result;
}
