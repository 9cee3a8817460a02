// A 32-bit host that already holds the shared GCC runtime (libgcc_s_dw2-1.dll), as any host
// or plug-in built with MinGW's shared runtime does, loads Tarvolin.DLL after it. A module
// that threw a C++ exception would then have its unwind tables registered with that runtime
// rather than with its own unwinder, and its first failed lookup would end the process in
// std::terminate. Every failure must end in the default, and the host must live on.
#include <cstdio>
#include <memory>

#include "platform_api.h"
#include "tests/support/scripted_component.h"
#include "tests/support/test_values.h"
#include "tests/wine/host/host_modules.h"
#include "tests/wine/support/crash_filter.h"

namespace {

using scripted::Script;
using scripted::Value;

struct FailureCase {
  const char* what;
  const char* asked;
  void (*script)(Script& script);
  ScriptedServerFault faultInInvoke;
  ScriptedServerFault faultInComponentRelease;
};

const FailureCase kFailures[] = {
    {"unknown member", "Region", [](Script& s) { s.ForgetMembers(); }, kScriptedNoFault,
     kScriptedNoFault},
    {"DISP_E_EXCEPTION", "Region", [](Script& s) { s.Fail(WIDE("Region"), DISP_E_EXCEPTION); },
     kScriptedNoFault, kScriptedNoFault},
    {"S_FALSE", "Region", [](Script& s) { s.Fail(WIDE("Region"), S_FALSE); }, kScriptedNoFault,
     kScriptedNoFault},
    {"creation refused", "Region", [](Script& s) { s.RefuseCreation(E_ACCESSDENIED); },
     kScriptedNoFault, kScriptedNoFault},
    {"a fault inside Invoke", "Region", [](Script&) {}, kScriptedAccessViolation, kScriptedNoFault},
    {"a fault inside the component's Release", "Region",
     [](Script& s) { s.Answer(WIDE("Region"), Value::Text(WIDE("eu-west"))); }, kScriptedNoFault,
     kScriptedRaiseException},
    {"the SubID call fails", "LogStatus",
     [](Script& s) { s.Fail(WIDE("SubID"), DISP_E_EXCEPTION); }, kScriptedNoFault,
     kScriptedNoFault},
};

void Configure(const host::Modules& modules, Script& script, const FailureCase& failure) {
  ScriptedServerConfiguration configuration = host::ServedBy(script);
  configuration.faultInInvoke = failure.faultInInvoke;
  configuration.faultInComponentRelease = failure.faultInComponentRelease;
  configuration.raisedCode = 0xE0DE7A11u;
  modules.configureServer(&configuration);
}

}  // namespace

int main() {
  crash_filter::Install();
  // Each line out at once: a host that dies must still show how far it got.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  // Its own dependency (libwinpthread-1.dll) lies beside it, not beside this program.
  const HMODULE runtime = LoadLibraryExW(host::WindowsPath(PRELOADED_RUNTIME_PATH).c_str(), nullptr,
                                         LOAD_WITH_ALTERED_SEARCH_PATH);
  if (runtime == nullptr) {
    std::printf("FAIL: could not load %s first (error %lu)\n", PRELOADED_RUNTIME_PATH,
                GetLastError());
    return 1;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    std::puts("FAIL: no COM on the main thread");
    return 1;
  }
  const host::Modules& modules = host::LoadedModules();
  if (modules.getConnectionProperty == nullptr || modules.configureServer == nullptr) {
    std::puts("FAIL: Tarvolin.DLL or the scripted server did not load");
    return 1;
  }
  int failed = 0;
  for (const FailureCase& failure : kFailures) {
    auto script = std::make_shared<Script>();
    failure.script(*script);
    Configure(modules, *script, failure);
    std::printf("asking for %s, failing with %s\n", failure.asked, failure.what);
    VARIANT answer = modules.getConnectionProperty(failure.asked, scripted::IntegerVariant(5));
    const bool isDefault = answer.vt == VT_I4 && answer.lVal == 5;
    VariantClear(&answer);
    std::printf("%s: %s\n", isDefault ? "ok" : "FAIL", failure.what);
    failed += isDefault ? 0 : 1;
  }
  modules.configureServer(nullptr);
  std::printf("%d of %zu failures ended in the default; the host lives on\n",
              static_cast<int>(std::size(kFailures)) - failed, std::size(kFailures));
  return failed == 0 ? 0 : 1;
}
