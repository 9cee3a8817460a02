/*
 * Runs a child program with its output captured through a pipe, and quotes arguments for its
 * command line. StartSuspended leaves the process, thread and pipe handles in the object; RunToEnd
 * resumes the thread, alternates short waits with Drain, and closes the handles. Anything that
 * needs the process ID before the child runs belongs between those two calls.
 */
#include "demo/host_process.h"

#include "error_text/error_text.h"

namespace tarvolin::demo {
namespace {

constexpr DWORD kPollMs = 20;

}  // namespace

HostProcess::~HostProcess() {
  // Closing handles doesn't end a process, so a host that was never resumed would otherwise stay
  // suspended. The zero wait only asks whether it still exists.
  if (process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_, 1);
  }
  Close();
}

// Nulling each handle makes a second call harmless: the destructor calls this again after
// RunToEnd.
void HostProcess::Close() {
  for (HANDLE* handle : {&process_, &thread_, &output_}) {
    if (*handle != nullptr) {
      CloseHandle(*handle);
      *handle = nullptr;
    }
  }
}

bool HostProcess::StartSuspended(const std::wstring& commandLine, std::string* error) {
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  HANDLE hostEnd = nullptr;
  if (!CreatePipe(&output_, &hostEnd, &inheritable, 0)) {
    *error = "can't make the output pipe: " + ErrorText(HRESULT_FROM_WIN32(GetLastError()));
    return false;
  }
  // Only the host's end is handed down.
  SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = hostEnd;
  startup.hStdError = hostEnd;
  PROCESS_INFORMATION created = {};
  std::wstring mutableLine = commandLine;  // CreateProcessW may write into it
  const BOOL ok = CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr, TRUE,
                                 CREATE_SUSPENDED, nullptr, nullptr, &startup, &created);
  // Read at once, because CloseHandle may overwrite the error.
  const DWORD lastError = GetLastError();
  CloseHandle(hostEnd);  // the pipe ends when the host (and its children) let go of it
  if (!ok) {
    *error = "can't start the host: " + ErrorText(HRESULT_FROM_WIN32(lastError));
    Close();
    return false;
  }
  process_ = created.hProcess;
  thread_ = created.hThread;
  processId_ = created.dwProcessId;
  return true;
}

void HostProcess::Drain(std::string* output) {
  DWORD available = 0;
  // ReadFile on an empty pipe would block past the deadline, so only bytes already reported as
  // available are read.
  while (PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    char buffer[4096];
    DWORD read = 0;
    const DWORD wanted = available < sizeof buffer ? available : sizeof buffer;
    if (!ReadFile(output_, buffer, wanted, &read, nullptr) || read == 0) {
      return;
    }
    output->append(buffer, read);
  }
}

HostOutcome HostProcess::RunToEnd(DWORD timeoutMs) {
  HostOutcome outcome;
  if (process_ == nullptr) {
    return outcome;
  }
  ResumeThread(thread_);
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  // Polling keeps the pipe drained, so a host that writes much never blocks on it.
  while (WaitForSingleObject(process_, kPollMs) == WAIT_TIMEOUT) {
    Drain(&outcome.output);
    if (GetTickCount64() >= deadline) {
      TerminateProcess(process_, 1);
      // Termination is asynchronous; this waits up to 20 * 50 ms = 1 s for it before the last
      // output is collected.
      WaitForSingleObject(process_, kPollMs * 50);
      Drain(&outcome.output);
      Close();
      return outcome;
    }
  }
  // Picks up what the host wrote between the last poll and its exit.
  Drain(&outcome.output);
  outcome.finished = GetExitCodeProcess(process_, &outcome.exitCode) != FALSE;
  Close();
  return outcome;
}

std::wstring QuoteArgument(const std::wstring& argument) {
  // An empty argument must still be quoted, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
    return argument;
  }
  // Backslashes are literal unless they precede a quote.
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote, n backslashes become 2n + 1: one backslash and a quote come out as three
    // backslashes and the quote. Before other characters they stay as they are.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // The closing quote follows these, so they are doubled to keep it from being read as escaped.
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

// On success *error is left untouched, so a caller that tests it must clear it first.
HostOutcome RunProgram(const std::wstring& commandLine, DWORD timeoutMs, std::string* error) {
  HostProcess program;
  if (!program.StartSuspended(commandLine, error)) {
    return HostOutcome();
  }
  return program.RunToEnd(timeoutMs);
}

}  // namespace tarvolin::demo
