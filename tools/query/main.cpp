// tarvolin-query: asks Tarvolin.DLL for one property of this process, as a host would, and
// prints the answer on one line. With --explain it also runs the library's lookup code,
// linked into this tool, step by step, and shows why the answer is what it is.
#include <cstdio>
#include <string>

#include "automation/owned_variant.h"
#include "error_text/error_text.h"
#include "platform_api.h"
#include "tools/query/explain.h"
#include "tools/query/explanation.h"
#include "tools/query/query_options.h"
#include "tools/query/variant_text.h"

namespace {

using GetConnectionPropertyFunction = VARIANT(__cdecl*)(const char* name, VARIANT defaultValue);

enum ExitCode {
  kAnswered = 0,
  kBadArguments = 2,
  kDllNotLoaded = 3,
  kNoExport = 4,
  kNoCom = 5,
  kAnswersDiffer = 6,  // --explain: the DLL answered otherwise than the explained lookup
};

std::string DllBesideThisTool() {
  char path[4096];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder(path, length < sizeof path ? length : 0);
  const std::size_t slash = folder.find_last_of("\\/");
  folder.resize(slash == std::string::npos ? 0 : slash + 1);
  return folder + "Tarvolin.DLL";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tarvolin::query;
  const ParseResult parsed = ParseQueryArguments(argc, argv);
  if (!parsed.ok) {
    std::fprintf(stderr, "tarvolin-query: %s\n\n%s", parsed.error.c_str(), QueryUsage());
    return kBadArguments;
  }
  const QueryOptions& options = parsed.options;
  if (options.help) {
    std::fputs(QueryUsage(), stdout);
    return kAnswered;
  }

  const std::string dllPath = options.dllPath.empty() ? DllBesideThisTool() : options.dllPath;
  HMODULE module = LoadLibraryExA(dllPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    std::fprintf(stderr, "tarvolin-query: cannot load %s: %s\n", dllPath.c_str(),
                 tarvolin::ErrorText(HRESULT_FROM_WIN32(GetLastError())).c_str());
    return kDllNotLoaded;
  }
  const auto getConnectionProperty = reinterpret_cast<GetConnectionPropertyFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "GetConnectionProperty")));
  if (getConnectionProperty == nullptr) {
    std::fprintf(stderr, "tarvolin-query: %s has no GetConnectionProperty export\n",
                 dllPath.c_str());
    FreeLibrary(module);
    return kNoExport;
  }

  // A host initialises COM on its calling thread before it asks; so does this one.
  const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(initialised)) {
    std::fprintf(stderr, "tarvolin-query: COM initialisation failed: %s\n",
                 tarvolin::ErrorText(initialised).c_str());
    FreeLibrary(module);
    return kNoCom;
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
  FreeLibrary(module);
  return exitCode;
}
