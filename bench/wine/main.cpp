// tarvolin_wine_bench: Tarvolin.DLL under Wine's real COM runtime, loaded as a host loads it
// (LoadLibrary, then GetConnectionProperty by name).
//
//   tarvolin_wine_bench inproc|cross-process [--rounds N] [--batch N] [--steps N] [--control]
//   tarvolin_wine_bench soak [--threads N] [--calls N]
//
// inproc, cross-process: the library against the bare sequence (compare.cpp) on the scripted
// server DLL, registered for the ProgID in the prefix, or on ShareProps.exe (/RegServer
// /Machine). --rounds and --batch replace the setting's own; --steps N times the bare steps of
// N calls and the library's additions in N batches (default 200, 0: none); --control puts the
// bare sequence on both sides, so that the ratios show what the method itself gives for two
// equal sides on this machine.
// soak: threads against ShareProps.exe (soak.cpp), 2 threads of 10,000 calls by default; its
// checks are a GoogleTest test, which takes GoogleTest's options too (--gtest_output=...).
//
// scripts/run-wine-bench.sh and scripts/run-wine-soak.sh make the prefix ready and run it.
// Exit code 0 when every answer was right and everything handed out came back, 1 when not, 2
// when the comparison can't start or the command line is wrong.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/wine/wine_bench.h"
#include "tests/wine/host/host_modules.h"

namespace wine_bench {
namespace {

constexpr char kUsage[] =
    "usage: tarvolin_wine_bench inproc|cross-process [--rounds N] [--batch N] [--steps N] "
    "[--control]\n"
    "       tarvolin_wine_bench soak [--threads N] [--calls N]\n";

struct Options {
  bool soak = false;
  CompareOptions compare;
  int threads = 2;
  long calls = 10000;  // per thread
};

bool ParseOptions(int argc, char** argv, Options* options) {
  if (argc < 2) {
    return false;
  }
  const std::string mode = argv[1];
  options->soak = mode == "soak";
  options->compare.inProcess = mode == "inproc";
  if (!options->soak && !options->compare.inProcess && mode != "cross-process") {
    return false;
  }
  for (int i = 2; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--control" && !options->soak) {
      options->compare.control = true;
      continue;
    }
    if (i + 1 == argc) {
      return false;
    }
    const long value = std::atol(argv[++i]);
    if (options->soak) {
      if (option == "--threads" && value > 0) {
        options->threads = static_cast<int>(value);
      } else if (option == "--calls" && value > 0) {
        options->calls = value;
      } else {
        return false;
      }
    } else if (option == "--rounds" && value > 0) {
      options->compare.rounds = static_cast<int>(value);
    } else if (option == "--batch" && value > 0) {
      options->compare.batch = static_cast<int>(value);
    } else if (option == "--steps" && value >= 0) {
      options->compare.steps = static_cast<int>(value);
    } else {
      return false;
    }
  }
  return true;
}

GetConnectionPropertyFunction getConnectionProperty = nullptr;

// Tarvolin.DLL and its entry; false with a message when either is missing.
bool LoadTarvolin() {
  const host::Modules& modules = host::LoadedModules();
  getConnectionProperty = modules.getConnectionProperty;
  if (modules.tarvolin == nullptr) {
    std::fprintf(stderr, "can't load %s\n", TARVOLIN_MODULE_PATH);
  } else if (getConnectionProperty == nullptr) {
    std::fprintf(stderr, "Tarvolin.DLL exports no GetConnectionProperty\n");
  }
  return getConnectionProperty != nullptr;
}

}  // namespace

VARIANT LibraryLookUp(const char* name, const VARIANT& defaultValue) {
  return getConnectionProperty(name, defaultValue);
}

}  // namespace wine_bench

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  wine_bench::Options options;
  if (!wine_bench::ParseOptions(argc, argv, &options)) {
    std::fputs(wine_bench::kUsage, stderr);
    return 2;
  }
  // The comparison runs on this thread, an STA. The soak's provider object lives in the MTA;
  // each soaking thread initialises COM for itself.
  if (FAILED(CoInitializeEx(nullptr,
                            options.soak ? COINIT_MULTITHREADED : COINIT_APARTMENTTHREADED))) {
    std::fprintf(stderr, "COM initialisation failed\n");
    return 2;
  }
  int exitCode = 2;
  if (wine_bench::LoadTarvolin()) {
    if (options.soak) {
      wine_bench::RegisterSoak(options.threads, options.calls);
      exitCode = RUN_ALL_TESTS();
    } else {
      exitCode = wine_bench::RunComparison(options.compare);
    }
  }
  CoUninitialize();
  return exitCode;
}
