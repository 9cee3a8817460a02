// A stack overflow inside the component is left to the host: a thread that overflowed has
// lost its guard page, and an answer as if nothing happened would turn its next overflow into
// a silent end of the process. This program starts itself as a child host whose component
// overflows its stack inside Invoke, and passes when the child ends by that overflow rather
// than being answered: with STATUS_STACK_OVERFLOW on Windows; Wine, which finds no room left
// to dispatch the exception further, ends the process with 0. Either way the child's own code
// never returns, and its own exit codes are neither.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform_api.h"
#include "tests/support/scripted_component.h"
#include "tests/support/test_values.h"
#include "tests/wine/host/host_modules.h"
#include "tests/wine/support/crash_filter.h"

namespace {

constexpr DWORD kAnswered = 10;  // the child was answered: the overflow was contained
constexpr DWORD kNotReady = 11;
constexpr DWORD kStillRunning = 12;
constexpr DWORD kChildSeconds = 120;

DWORD AskWithAnOverflowingComponent() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    return kNotReady;
  }
  const host::Modules& modules = host::LoadedModules();
  if (modules.getConnectionProperty == nullptr || modules.configureServer == nullptr) {
    return kNotReady;
  }
  auto script = std::make_shared<scripted::Script>();
  ScriptedServerConfiguration configuration = host::ServedBy(*script);
  configuration.faultInInvoke = kScriptedStackOverflow;
  modules.configureServer(&configuration);
  VARIANT answer = modules.getConnectionProperty("Region", scripted::IntegerVariant(5));
  VariantClear(&answer);
  std::puts("the child was answered after its component overflowed the stack");
  return kAnswered;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--child") == 0) {
    return static_cast<int>(AskWithAnOverflowingComponent());
  }
  // Only the parent, the test: the child ends as a host would, by the overflow.
  crash_filter::Install();
  wchar_t self[MAX_PATH];
  if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) {
    return 1;
  }
  std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --child";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &child)) {
    std::printf("could not start the child host: %lu\n", GetLastError());
    return 1;
  }
  DWORD exitCode = kStillRunning;
  if (WaitForSingleObject(child.hProcess, kChildSeconds * 1000) != WAIT_OBJECT_0) {
    TerminateProcess(child.hProcess, kStillRunning);
    std::printf("the child host did not end within %lu s\n", kChildSeconds);
  } else {
    GetExitCodeProcess(child.hProcess, &exitCode);
  }
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  if (exitCode == kAnswered || exitCode == kNotReady || exitCode == kStillRunning) {
    std::printf("the child host ended with its own code %lu, not by the overflow\n", exitCode);
    return 1;
  }
  std::printf("the child host ended with 0x%08lX\n", exitCode);
  std::puts("the overflow ended the child host, as it would without the library");
  return 0;
}
