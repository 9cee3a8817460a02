// Many threads calling at once, for long: every answer right, every object and string
// released, memory flat. Run under ThreadSanitizer (the native-tsan preset) it is also the
// race check. The library shares nothing between calls, so whatever fails here under load
// points at a race or a leak that a single call can't show.
//
// TARVOLIN_SOAK_THREADS and TARVOLIN_SOAK_CALLS (per thread) change the figures; by default
// 8 threads of 100,000 calls each.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/lookup_cases.h"
#include "tools/query/variant_text.h"
#include "tests/support/thread_scripts.h"
#include "lookup/connection_property.h"
#include "standin_control.h"

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#endif

namespace {

using namespace lookup_cases;
using scripted::Script;

// AddressSanitizer holds freed blocks back in a quarantine of a few hundred megabytes, and
// valgrind holds them in a queue of its own, so the resident size climbs with every free until
// that fills; there LeakSanitizer and memcheck watch the heap instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentSizeMeansAnything = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kResidentSizeMeansAnything = false;
#else
constexpr bool kResidentSizeMeansAnything = true;
#endif
#else
constexpr bool kResidentSizeMeansAnything = true;
#endif

long FromEnvironment(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text == nullptr ? fallback : std::strtol(text, nullptr, 10);
}

long ResidentBytes() {
  long pages = 0;
  long resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
      resident = 0;
    }
    std::fclose(statm);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

// Threads wait here until all have arrived, once.
class Rendezvous {
 public:
  explicit Rendezvous(int parties) : waiting_(parties) {}
  void ArriveAndWait() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (--waiting_ == 0) {
      allHere_.notify_all();
      return;
    }
    allHere_.wait(lock, [this] { return waiting_ == 0; });
  }
  void WaitForAll() {
    std::unique_lock<std::mutex> lock(mutex_);
    allHere_.wait(lock, [this] { return waiting_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable allHere_;
  int waiting_;
};

// What a thread asks in turn. Half the threads run in a process whose SubID decides LogStatus,
// the other half in one whose SubID only differs in case; each half shares one component script.
struct Ask {
  const LookupCase* lookupCase;
  const LookupCase* whenNotSuper;  // the LogStatus answer differs by SubID
};

const Ask kRotation[] = {
    {&kStringAnswer, &kStringAnswer},
    {&kEmptyAnswer, &kEmptyAnswer},
    {&kLogStatusDecided, &kLogStatusUndecided},
    {&kFailingCall, &kFailingCall},
};

std::shared_ptr<Script> MakeScript(bool super) {
  auto script = thread_scripts::NewScript();
  kStringAnswer.script(*script);
  kEmptyAnswer.script(*script);
  kFailingCall.script(*script);
  (super ? kLogStatusDecided : kLogStatusUndecided).script(*script);
  return script;
}

struct ThreadResult {
  long wrong = 0;
  std::string firstWrong;
};

TEST(SoakTest, ThreadsCallingAtOnceGetTheirAnswersAndLeaveNothing) {
  const int threads = static_cast<int>(FromEnvironment("TARVOLIN_SOAK_THREADS", 8));
  const long calls = FromEnvironment("TARVOLIN_SOAK_CALLS", 100000);
  const long warmUpCalls = calls / 10;
  ASSERT_GT(threads, 0);
  ASSERT_GT(warmUpCalls, 0);

  thread_scripts::Register();
  const std::shared_ptr<Script> scripts[] = {MakeScript(true), MakeScript(false)};
  const std::int64_t stringsAtStart = standin::LiveStringCount();

  Rendezvous warmedUp(threads);
  std::vector<ThreadResult> results(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      // Apartments of both kinds, as a host's threads may have.
      CoInitializeEx(nullptr, t % 4 < 2 ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED);
      const bool super = t % 2 == 0;
      thread_scripts::UseOnThisThread(scripts[super ? 0 : 1]);
      ThreadResult& result = results[t];
      for (long i = 0; i < calls; ++i) {
        if (i == warmUpCalls) {
          warmedUp.ArriveAndWait();
        }
        const Ask& ask = kRotation[(i + t) % std::size(kRotation)];
        const LookupCase& lookupCase = super ? *ask.lookupCase : *ask.whenNotSuper;
        VARIANT defaultValue = MakeDefault(lookupCase);
        VARIANT answer = GetConnectionProperty(lookupCase.name, defaultValue);
        if (!IsExpected(answer, lookupCase.answer) && result.wrong++ == 0) {
          result.firstWrong = std::string(lookupCase.label) + " answered " +
                              tarvolin::query::DescribeVariant(answer);
        }
        VariantClear(&answer);
        VariantClear(&defaultValue);
      }
      thread_scripts::UseOnThisThread(nullptr);
      CoUninitialize();
    });
  }
  warmedUp.WaitForAll();
  const long residentWarm = ResidentBytes();
  for (std::thread& worker : workers) {
    worker.join();
  }
  const long residentEnd = ResidentBytes();

  for (int t = 0; t < threads; ++t) {
    EXPECT_EQ(results[t].wrong, 0) << "thread " << t << ", first: " << results[t].firstWrong;
  }
  long created = 0;
  for (const auto& script : scripts) {
    const scripted::ObjectCounts counts = script->Counts();
    EXPECT_TRUE(counts.AllReleased()) << counts.Text();
    created += counts.created;
  }
  EXPECT_EQ(created, threads * calls) << "one component per call";
  EXPECT_EQ(standin::LiveStringCount(), stringsAtStart);
  // The warm-up has grown the heap to what the calls need; the rest must not add to it.
  if (kResidentSizeMeansAnything && !RUNNING_ON_VALGRIND) {
    EXPECT_LT(residentEnd - residentWarm, 4L << 20)
        << "resident " << residentWarm << " bytes after the warm-up, " << residentEnd
        << " at the end";
  }
  std::printf("%d threads x %ld calls; resident %ld KiB after warm-up, %ld KiB at the end\n",
              threads, calls, residentWarm >> 10, residentEnd >> 10);
}

}  // namespace
