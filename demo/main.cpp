// tarvolin-demo: shows Tarvolin.DLL answering host processes through the ShareProps server.
//
// For each case it starts tarvolin-query (the host, beside this program) suspended, provides
// properties for the host's process ID through the server, lets the host ask through the DLL
// and prints what it was answered. The last case unregisters the server, asks, and registers
// it again with ShareProps.exe (also beside this program).
//
// Exit code 0 when every row shows what it should, 1 when one doesn't, 2 when the demo
// can't run at all (the server unreachable, a program missing).
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <string>
#include <vector>

#include "demo/host_cases.h"
#include "demo/host_process.h"
#include "demo/provided_host_run.h"
#include "demo/share_props_client.h"
#include "demo/table_printer.h"
#include "error_text/error_text.h"

namespace tarvolin::demo {
namespace {

enum ExitCode { kAllAsExpected = 0, kRowWrong = 1, kCantRun = 2 };

// Generous: COM starts the server for a host on a busy machine.
constexpr DWORD kHostTimeoutMs = 60 * 1000;

// What the last row has instead of provided properties.
constexpr char kServerUnregistered[] = "(server unregistered)";

// The last row, after the server's cases (HostCases).
HostCase UnregisteredCase() {
  return {
      "server not registered", {}, L"Region", {L"--default-str", L"unknown"}, "VT_BSTR \"unknown\"",
      "VT_BSTR \"unknown\""};
}

std::wstring Folder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length < MAX_PATH ? length : 0);
  folder.resize(folder.find_last_of(L"\\/") + 1);
  return folder;
}

// What the host was answered, or what went wrong instead, on one line.
std::string AnswerOf(const HostOutcome& host) {
  const std::string line = TrimmedLine(host.output);
  if (!host.finished) {
    return "(no answer within " + std::to_string(kHostTimeoutMs / 1000) + " s) " + line;
  }
  if (host.exitCode != 0) {
    return "(exit " + std::to_string(host.exitCode) + ") " + line;
  }
  return line;
}

std::string ProvidedText(const HostCase& demoCase) {
  std::string text;
  for (const ProvidedProperty& property : demoCase.provided) {
    text += (text.empty() ? "" : " ") + property.Describe();
  }
  return text.empty() ? "-" : text;
}

class Demo {
 public:
  explicit Demo(std::wstring folder)
      : hostPath_(folder + L"tarvolin-query.exe"),
        serverPath_(folder + L"ShareProps.exe"),
        table_({"case", "provided for the host", "asked", "default", "answer"}, {}) {}

  int Run() {
    std::vector<HostCase> cases = HostCases(kPrivilegedSubId);
    cases.push_back(UnregisteredCase());
    for (const HostCase& demoCase : cases) {
      table_.Fit(0, demoCase.title);
      table_.Fit(1, ProvidedText(demoCase));
      table_.Fit(2, Narrow(demoCase.asked));
      table_.Fit(3, demoCase.defaultShown);
    }
    table_.Fit(1, kServerUnregistered);
    for (const std::wstring& program : {hostPath_, serverPath_}) {
      if (GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::fprintf(stderr, "tarvolin-demo: %s is missing\n", Narrow(program).c_str());
        return kCantRun;
      }
    }
    {
      SharePropsClient store;
      const HRESULT connected = store.Connect();
      if (connected != S_OK) {
        std::fprintf(stderr,
                     "tarvolin-demo: can't create %s (%s); register it with "
                     "ShareProps.exe /RegServer /Machine\n",
                     Narrow(kSharePropsProgId).c_str(), ErrorText(connected).c_str());
        return kCantRun;
      }
      table_.PrintHeader();
      for (const HostCase& demoCase : HostCases(kPrivilegedSubId)) {
        ShowProvided(store, demoCase);
      }
    }  // the server ends once this last client lets go
    ShowUnregistered(UnregisteredCase());
    std::printf(
        "\n%s\n",
        wrongRows_ == 0
            ? "Every answer is the expected one."
            : (std::to_string(wrongRows_) + " answer(s) differ from the expected one.").c_str());
    return wrongRows_ == 0 ? kAllAsExpected : kRowWrong;
  }

 private:
  void ShowProvided(SharePropsClient& store, const HostCase& demoCase) {
    const ProvidedHostRun run = RunHostWithProperties(store, HostCommandLine(hostPath_, demoCase),
                                                      demoCase.provided, kHostTimeoutMs);
    std::string answer = run.error.empty() ? AnswerOf(run.host) : "(" + run.error + ")";
    if (run.error.empty() && run.cleared != S_OK) {
      answer += "  (clearing the host's properties failed: " + ErrorText(run.cleared) + ")";
    }
    ShowRow(demoCase, ProvidedText(demoCase), answer, run.cleared == S_OK);
  }

  void ShowUnregistered(const HostCase& demoCase) {
    std::string problem;
    if (!RunServer(L"/UnregServer", &problem)) {
      ShowRow(demoCase, kServerUnregistered, "(" + problem + ")", false);
      return;
    }
    std::string answer;
    if (SharePropsRegistered()) {
      answer = "(the ProgID still resolves after /UnregServer /Machine)";
    } else {
      HostProcess query;
      answer = query.StartSuspended(HostCommandLine(hostPath_, demoCase), &problem)
                   ? AnswerOf(query.RunToEnd(kHostTimeoutMs))
                   : "(" + problem + ")";
    }
    // Leave the prefix registered, as the demo found it.
    const bool registeredAgain = RunServer(L"/RegServer", &problem) && SharePropsRegistered();
    if (!registeredAgain) {
      answer += "  (registering the server again failed: " +
                (problem.empty() ? "the ProgID doesn't resolve" : problem) + ")";
    }
    ShowRow(demoCase, kServerUnregistered, answer, registeredAgain);
  }

  bool RunServer(const wchar_t* action, std::string* problem) {
    problem->clear();
    const HostOutcome outcome = RunProgram(
        QuoteArgument(serverPath_) + L" " + action + L" /Machine", kHostTimeoutMs, problem);
    if (problem->empty() && (!outcome.finished || outcome.exitCode != 0)) {
      *problem = "ShareProps.exe " + Narrow(action) + " /Machine: " + TrimmedLine(outcome.output);
    }
    return problem->empty();
  }

  void ShowRow(const HostCase& demoCase, const std::string& provided, std::string answer,
               bool sideStepsOk) {
    const bool asExpected = sideStepsOk && answer == demoCase.expected;
    if (!asExpected) {
      ++wrongRows_;
      answer += "   <- expected " + std::string(demoCase.expected);
    }
    table_.PrintRow(
        {demoCase.title, provided, Narrow(demoCase.asked), demoCase.defaultShown, answer});
  }

  const std::wstring hostPath_;
  const std::wstring serverPath_;
  TablePrinter table_;
  int wrongRows_ = 0;
};

}  // namespace
}  // namespace tarvolin::demo

int wmain() {
  // The multithreaded apartment: this program only calls out and never has to pump
  // messages while it waits for a host.
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    std::fprintf(stderr, "tarvolin-demo: COM initialisation failed\n");
    return tarvolin::demo::kCantRun;
  }
  const int exitCode = tarvolin::demo::Demo(tarvolin::demo::Folder()).Run();
  CoUninitialize();
  return exitCode;
}
