// Tarvolin.DLL against the reference ShareProps server under Wine, for a long while: several
// threads, each with COM initialised by itself (single-threaded and multithreaded apartments
// in turn), ask the server's properties of this process over and over, and every answer must
// be right. Afterwards the server must still be the one that started (its properties intact),
// and it must end once this process lets go of its provider object: a reference leaked by
// any call would keep it running. The checks are a GoogleTest test, WineSoak.<...>, so that a
// failure reads as every test's does; the figures are printed beside them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/wine/component_setting.h"
#include "bench/wine/wine_bench.h"
#include "tools/query/variant_text.h"

// After windows.h, which the headers above bring.
#include <psapi.h>

namespace wine_bench {
namespace {

// Calls made so far by all threads, and threads done: the main thread watches memory by them.
std::atomic<long> callsDone{0};
std::atomic<int> threadsDone{0};

struct ThreadReport {
  const char* apartment = "";
  bool comReady = false;
  long calls = 0;
  long wrong = 0;
  std::string firstWrong;
  double seconds = 0;
};

// One soaking thread: the cases in turn, `calls` times in all.
void Soak(const std::vector<const LookupCase*>& cases, DWORD coinit, long calls,
          ThreadReport* report) {
  report->apartment = coinit == COINIT_APARTMENTTHREADED ? "STA" : "MTA";
  report->comReady = SUCCEEDED(CoInitializeEx(nullptr, coinit));
  if (!report->comReady) {
    ++threadsDone;
    return;
  }
  std::vector<VARIANT> defaults;
  for (const LookupCase* lookupCase : cases) {
    defaults.push_back(lookup_cases::MakeDefault(*lookupCase));
  }
  const double start = NowMicroseconds();
  for (long call = 0; call < calls; ++call) {
    const std::size_t index = static_cast<std::size_t>(call) % cases.size();
    const LookupCase& lookupCase = *cases[index];
    VARIANT answer = LibraryLookUp(lookupCase.name, defaults[index]);
    if (!lookup_cases::IsExpected(answer, lookupCase.answer)) {
      if (report->firstWrong.empty()) {
        report->firstWrong = "call " + std::to_string(call) + ", " + lookupCase.label + ": " +
                             tarvolin::query::DescribeVariant(answer) + ", not " +
                             lookupCase.answer;
      }
      ++report->wrong;
    }
    VariantClear(&answer);
    ++report->calls;
    ++callsDone;
  }
  report->seconds = (NowMicroseconds() - start) / 1e6;
  for (VARIANT& defaultValue : defaults) {
    VariantClear(&defaultValue);
  }
  CoUninitialize();
  ++threadsDone;
}

double PrivateMegabytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) {
    return 0;
  }
  return static_cast<double>(counters.PagefileUsage) / (1024 * 1024);
}

// The process's private memory after 10%, 50% and all of the calls: flat from the first to the
// last sample unless calls leak.
std::vector<double> WatchMemory(int threadCount, long totalCalls) {
  std::vector<double> samples;
  for (const long mark : {totalCalls / 10, totalCalls / 2, totalCalls}) {
    while (callsDone < mark && threadsDone < threadCount) {
      Sleep(20);
    }
    samples.push_back(PrivateMegabytes());
  }
  return samples;
}

void SoakAndCheck(int threadCount, long callsPerThread) {
  std::string problem;
  ReferenceServer server;
  ASSERT_TRUE(server.Start(&problem)) << problem;

  std::printf("%d threads x %ld calls against ShareProps.exe (process %lu), cases in turn:",
              threadCount, callsPerThread, static_cast<unsigned long>(server.ProcessId()));
  for (const LookupCase* lookupCase : server.Cases()) {
    std::printf(" %s", lookupCase->label);
  }
  std::printf("\n");
  std::fflush(stdout);

  const double start = NowMicroseconds();
  std::vector<ThreadReport> reports(static_cast<std::size_t>(threadCount));
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    const DWORD coinit = t % 2 == 0 ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
    threads.emplace_back(Soak, std::cref(server.Cases()), coinit, callsPerThread,
                         &reports[static_cast<std::size_t>(t)]);
  }
  const std::vector<double> memory = WatchMemory(threadCount, threadCount * callsPerThread);
  for (std::thread& thread : threads) {
    thread.join();
  }
  const double seconds = (NowMicroseconds() - start) / 1e6;

  long totalCalls = 0;
  for (std::size_t t = 0; t < reports.size(); ++t) {
    const ThreadReport& report = reports[t];
    totalCalls += report.calls;
    char line[200];
    std::snprintf(line, sizeof line, "thread %zu (%s): %ld calls, %ld wrong, %.1f s, %.0f calls/s",
                  t + 1, report.apartment, report.calls, report.wrong, report.seconds,
                  report.seconds > 0 ? report.calls / report.seconds : 0.0);
    std::printf("     %s\n", line);
    EXPECT_TRUE(report.comReady && report.calls == callsPerThread && report.wrong == 0)
        << line << (report.comReady ? "" : ": COM didn't initialise")
        << (report.firstWrong.empty() ? "" : "; first wrong: " + report.firstWrong);
  }
  std::printf("     all: %ld calls in %.1f s, %.0f calls/s\n", totalCalls, seconds,
              totalCalls / seconds);
  std::printf("     private memory after 10%% / 50%% / all of the calls: %.2f / %.2f / %.2f MB\n",
              memory[0], memory[1], memory[2]);
  std::fflush(stdout);
  EXPECT_TRUE(server.Finish(&problem) && server.StoreIntact())
      << "one server answered every call; this process's properties are still there: " << problem;
  const double endedAfter = server.LetGo();
  EXPECT_GE(endedAfter, 0)
      << "the server still runs after the last client let go: a reference leaked";
  if (endedAfter >= 0) {
    std::printf("     the server ended %.1f s after this process let go of its provider object\n",
                endedAfter);
  }
}

// The soak as a test of its own, with the run's figures.
class WineSoak : public testing::Test {
 public:
  WineSoak(int threadCount, long callsPerThread)
      : threadCount_(threadCount), callsPerThread_(callsPerThread) {}
  void TestBody() override { SoakAndCheck(threadCount_, callsPerThread_); }

 private:
  const int threadCount_;
  const long callsPerThread_;
};

}  // namespace

void RegisterSoak(int threadCount, long callsPerThread) {
  const std::string name = std::to_string(threadCount) + "ThreadsOf" +
                           std::to_string(callsPerThread) + "CallsAgainstTheReferenceServer";
  testing::RegisterTest("WineSoak", name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                        [=]() -> WineSoak* { return new WineSoak(threadCount, callsPerThread); });
}

}  // namespace wine_bench
