// A host program started suspended, so that its process ID is known, and properties can be
// provided for it, before it runs a single instruction. Its stdout and stderr go to one pipe
// that RunToEnd drains while the host runs.
#pragma once

#include <windows.h>

#include <string>

namespace tarvolin::demo {

struct HostOutcome {
  bool finished = false;  // false: it didn't end in time and was ended
  DWORD exitCode = 0;     // meaningful only when finished
  std::string output;     // everything it wrote, stdout and stderr together
};

class HostProcess {
 public:
  HostProcess() = default;
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;
  ~HostProcess();  // a host that is still there is ended

  // commandLine: program first, quoted where needed (QuoteArgument). False, with the
  // reason in *error, when the process can't be created.
  bool StartSuspended(const std::wstring& commandLine, std::string* error);

  DWORD Id() const { return processId_; }

  // Lets the host run and collects its output until it exits; a host still running after
  // timeoutMs is terminated. Every wait is bounded by timeoutMs.
  HostOutcome RunToEnd(DWORD timeoutMs);

 private:
  void Drain(std::string* output);
  void Close();

  HANDLE process_ = nullptr;
  HANDLE thread_ = nullptr;
  HANDLE output_ = nullptr;  // our end of the pipe
  DWORD processId_ = 0;
};

// One argument as the C runtime's command-line parser reads it back.
std::wstring QuoteArgument(const std::wstring& argument);

// Runs a program to its end (bounded) and answers what it did: for short helper runs.
HostOutcome RunProgram(const std::wstring& commandLine, DWORD timeoutMs, std::string* error);

}  // namespace tarvolin::demo
