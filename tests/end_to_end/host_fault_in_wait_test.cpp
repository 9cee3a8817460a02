// The host's own faults while a lookup waits: a host asks through Tarvolin.DLL for a property
// that the ShareProps server (a local server, in its own process) holds for it, and its own
// code faults while the lookup waits for that server (waiting_host.cpp). Once the component is
// made and known to be a proxy, its calls run without the fault frame: a fault of the host's
// during such a wait is the host's, as it would be without the library. Creation runs inside
// the frame, so a fault of the host's during the activation's wait is contained like any
// failure of the lookup, and the host gets its default. Where the platform's message
// dispatcher ignores a fault in a window procedure (Wine does), the host gets its real answer.
// Each row is one host run.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <string>

#include "demo/host_process.h"
#include "demo/provided_host_run.h"
#include "demo/share_props_client.h"
#include "error_text/error_text.h"
#include "share_props_server/server_processes.h"
#include "tests/end_to_end/store_suite.h"
#include "tests/support/row_names.h"
#include "tests/wine/support/crash_filter.h"

namespace tarvolin::demo {
namespace {

constexpr DWORD kHostTimeoutMs = 60 * 1000;
constexpr DWORD kOwnFaultSeen = 3;  // waiting_host's exit code when its own fault reached it
const char* const kAnswered = "answer: VT_BSTR \"eu-west\"";
const char* const kDefault = "answer: VT_I4 5";

std::wstring waitingHost;
std::wstring modulePath;

enum class Outcome {
  kAnswer,    // the property's value: nothing faulted, or the platform ignored the fault
  kDefault,   // the lookup's default: the fault was contained
  kOwnFault,  // the host's own unhandled-exception filter saw its fault
};

struct WaitCase {
  const char* label;
  const wchar_t* hostCode;  // which of the host's code faults while the lookup waits, and when
  Outcome outcome;
  const char* faultLine;  // what the host printed when its code faulted; "" for none
};

void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.label; }

const WaitCase kWaitCases[] = {
    {"NothingFaults", L"nothing", Outcome::kAnswer, ""},
    // COM calls the filter itself, from its wait for GetProperty's answer: the host's fault.
    {"MessageFilterInTheCall", L"message-filter-in-call", Outcome::kOwnFault,
     "own fault: 0xC0000005 in the message filter"},
    // The same during the wait for the server's activation, inside the frame: the default.
    {"MessageFilterInCreation", L"message-filter-in-creation", Outcome::kDefault,
     "the message filter faults"},
    // Wine's dispatcher ignores a fault in a window procedure before any frame sees it.
    {"WindowProcedure", L"window-procedure", Outcome::kAnswer, "the window procedure faults"},
};

// A host whose own fault ended it in the middle of a call never released the component, and
// Wine 8 never releases it for a dead client (Windows does, after its ping timeout): the server
// would run on, holding this program's output open, after the suite has let go of its own
// connection. It is given a moment to end by itself, then ended.
void EndServersLeftRunning() {
  constexpr DWORD kOwnEndMs = 5000;
  for (DWORD serverId : share_props::RunningServerProcesses()) {
    const HANDLE server = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, serverId);
    if (server == nullptr) {
      continue;
    }
    if (WaitForSingleObject(server, kOwnEndMs) != WAIT_OBJECT_0 && TerminateProcess(server, 1)) {
      WaitForSingleObject(server, kOwnEndMs);
    }
    CloseHandle(server);
  }
}

class HostFaultInWaitTest : public StoreSuite, public testing::WithParamInterface<WaitCase> {
 public:
  static void TearDownTestSuite() {
    StoreSuite::TearDownTestSuite();
    EndServersLeftRunning();
  }
};

TEST_P(HostFaultInWaitTest, AFaultInACallsWaitIsTheHostsAndInCreationsTheDefault) {
  const WaitCase& c = GetParam();
  const std::wstring commandLine = QuoteArgument(waitingHost) + L" " + QuoteArgument(modulePath) +
                                   L" " + QuoteArgument(c.hostCode);
  const ProvidedHostRun run = RunHostWithProperties(
      Store(), commandLine, {ProvidedProperty::Text(L"Region", L"eu-west")}, kHostTimeoutMs);
  ASSERT_TRUE(run.error.empty()) << run.error;
  const std::string& output = run.host.output;
  ASSERT_TRUE(run.host.finished) << "the host did not end in time: " << output;
  EXPECT_NE(output.find(c.faultLine), std::string::npos) << output;
  switch (c.outcome) {
    case Outcome::kOwnFault:
      EXPECT_EQ(run.host.exitCode, kOwnFaultSeen) << output;
      EXPECT_EQ(output.find("answer:"), std::string::npos) << output;
      break;
    case Outcome::kDefault:
      EXPECT_EQ(run.host.exitCode, 0u) << output;
      EXPECT_NE(output.find(kDefault), std::string::npos) << output;
      break;
    case Outcome::kAnswer:
      EXPECT_EQ(run.host.exitCode, 0u) << output;
      EXPECT_NE(output.find(kAnswered), std::string::npos) << output;
      EXPECT_EQ(output.find(kDefault), std::string::npos) << "the default: " << output;
      break;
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
