// tarvolin-query: asks Tarvolin.DLL for one property of this process, as a host would, and
// prints the answer on one line. With --explain it also runs the library's lookup code,
// linked into this tool, step by step, and shows why the answer is what it is. Whatever
// stops it ends in one line that says what to do; with --json every run, failed or not,
// writes one JSON document on stdout.
#include <cstdio>
#include <string>

#include "automation/owned_variant.h"
#include "error_text/error_text.h"
#include "platform_api.h"
#include "tools/query/explain.h"
#include "tools/query/explanation.h"
#include "tools/query/pe_machine.h"
#include "tools/query/query_options.h"
#include "tools/query/tool_failure.h"
#include "tools/query/variant_text.h"

namespace {

using GetConnectionPropertyFunction = VARIANT(__cdecl*)(const char* name, VARIANT defaultValue);
using namespace tarvolin::query;

#if defined(__x86_64__) || defined(_M_X64)
constexpr std::uint16_t kThisMachine = kMachineX64;
#elif defined(__aarch64__) || defined(_M_ARM64)
constexpr std::uint16_t kThisMachine = kMachineArm64;
#else
constexpr std::uint16_t kThisMachine = kMachineX86;
#endif

std::string DllBesideThisTool() {
  char path[4096];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder(path, length < sizeof path ? length : 0);
  const std::size_t slash = folder.find_last_of("\\/");
  folder.resize(slash == std::string::npos ? 0 : slash + 1);
  return folder + "Tarvolin.DLL";
}

// Whether the file is there and, from its first bytes, which processor it is for.
DllFacts InspectDll(const std::string& path, bool named) {
  DllFacts facts;
  facts.path = path;
  facts.named = named;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  facts.exists =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    unsigned char header[4096];
    DWORD read = 0;
    if (ReadFile(file, header, sizeof header, &read, nullptr)) {
      facts.machine = PeMachine(header, read);
    }
    CloseHandle(file);
  }
  return facts;
}

// The failure, as JSON on stdout where the run asked for it, else as text on stderr.
int Fail(const ToolFailure& failure, bool json) {
  if (json) {
    std::fputs(FormatFailureJson(failure).c_str(), stdout);
  } else {
    std::fputs(FormatFailureText(failure).c_str(), stderr);
  }
  return failure.exitCode;
}

int Run(const QueryOptions& options, HMODULE module) {
  const auto getConnectionProperty = reinterpret_cast<GetConnectionPropertyFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "GetConnectionProperty")));
  if (getConnectionProperty == nullptr) {
    return Fail(NoExportFailure(options.dllPath.empty() ? DllBesideThisTool() : options.dllPath,
                                kThisMachine),
                options.json);
  }
  // A host initialises COM on its calling thread before it asks; so does this one.
  const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(initialised)) {
    return Fail(NoComFailure(static_cast<std::uint32_t>(initialised),
                             tarvolin::PlatformText(static_cast<std::uint32_t>(initialised))),
                options.json);
  }
  int exitCode = kAnswered;
  {
    tarvolin::OwnedVariant defaultValue;
    if (options.defaultKind == DefaultKind::kInteger) {
      defaultValue.SetInteger(options.defaultInteger);
    } else if (options.defaultKind == DefaultKind::kText) {
      defaultValue.AssignText(options.defaultText.c_str());
    }
    VARIANT answer = getConnectionProperty(options.name.c_str(), defaultValue.Get());
    const std::string dllAnswer = DescribeVariant(answer);
    VariantClear(&answer);
    if (!options.explain) {
      std::printf("%s\n", dllAnswer.c_str());
    } else {
      Explanation explanation = ExplainLookup(options.name, defaultValue.Get());
      explanation.dllAnswer = dllAnswer;
      const std::string shown =
          options.json ? FormatExplanationJson(explanation) : FormatExplanationText(explanation);
      std::fputs(shown.c_str(), stdout);
      if (explanation.answer != dllAnswer) {
        exitCode = kAnswersDiffer;
      }
    }
  }
  CoUninitialize();
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  const ParseResult parsed = ParseQueryArguments(argc, argv);
  if (!parsed.ok) {
    return Fail(UsageFailure(parsed.error), parsed.options.json);
  }
  const QueryOptions& options = parsed.options;
  if (options.help) {
    std::fputs(QueryUsage(), stdout);
    return kAnswered;
  }

  const std::string dllPath = options.dllPath.empty() ? DllBesideThisTool() : options.dllPath;
  HMODULE module = LoadLibraryExA(dllPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    const auto error = static_cast<std::uint32_t>(HRESULT_FROM_WIN32(GetLastError()));
    // The platform's text names the file where it has a place for it.
    return Fail(LoadFailure(InspectDll(dllPath, !options.dllPath.empty()), kThisMachine, error,
                            tarvolin::PlatformText(error, {dllPath})),
                options.json);
  }
  const int exitCode = Run(options, module);
  FreeLibrary(module);
  return exitCode;
}
