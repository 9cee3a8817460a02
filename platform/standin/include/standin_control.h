// Test-only controls of the stand-in platform: class registration, per-thread fault
// injection and counters. The library never includes this.
#pragma once

#include <cstdint>
#include <functional>

#include "platform_api.h"

namespace standin {

// Makes an object for CoCreateInstance: answers an interface pointer holding one reference.
using ClassFactory = std::function<HRESULT(REFIID riid, void** object)>;

// The kind of server a class has, which CoCreateInstance's class context must name for the
// class to be found (CLSCTX_INPROC_SERVER, CLSCTX_INPROC_HANDLER, CLSCTX_LOCAL_SERVER), and
// what the caller is handed. The factory and the object's code run on the caller's thread
// whatever the kind: they differ in what COM hands out.
enum class Server {
  kInProcess,              // an in-process server: the object as made
  kInProcessHandler,       // an in-process handler: the object as made
  kLocal,                  // a local server, standard marshalling: a proxy (IClientSecurity)
  kLocalCustomMarshalled,  // a local server whose object marshals itself: the object as made
};

// Registers progId -> clsid -> factory; replaces an earlier registration of the same names.
void RegisterClass(const OLECHAR* progId, const CLSID& clsid, ClassFactory factory,
                   Server server = Server::kInProcess);
void UnregisterAllClasses();
// The class context of the last CoCreateInstance on this thread.
DWORD LastClassContext();
// How many CoCreateInstance calls this thread made.
std::uint64_t CreationCount();

// True while this thread runs inside CallContained's frame.
bool InsideContainedCall();

// Queries for IClientSecurity that this thread made of standard proxies, and how many of them
// came from outside CallContained's frame.
struct ProxyQueries {
  std::uint64_t asked = 0;
  std::uint64_t outsideFrame = 0;
};
ProxyQueries ClientSecurityQueries();

// Allocation faults, per thread. Counts SysAllocString, SysAllocStringLen, VariantCopy's
// strings, every array and, in programs that link the counting operator new, every operator new.
// Arming with n makes the n-th allocation from now fail (1 is the next), once; 0 disarms.
void FailNthAllocation(std::uint64_t n);
std::uint64_t AllocationCount();
// Called by the counting operator new; true when this allocation is to fail.
bool TakeAllocationTicket();

// Suspends this thread's fault injection and counting (nestable), for bookkeeping that tests
// do inside a faulted call and that must neither fail nor move the counts.
void PauseFaults();
void ResumeFaults();

class FaultPause {
 public:
  FaultPause() { PauseFaults(); }
  FaultPause(const FaultPause&) = delete;
  FaultPause& operator=(const FaultPause&) = delete;
  ~FaultPause() { ResumeFaults(); }
};

// VariantCopy faults, per thread: the n-th VariantCopy from now answers failure without
// touching either value, once; 0 disarms.
void FailNthVariantCopy(std::uint64_t n, HRESULT failure);
std::uint64_t VariantCopyCount();

// Strings alive right now, over all threads: a leak shows as a count that stays up.
std::int64_t LiveStringCount();
// Arrays alive right now, over all threads (SafeArrayCreateVector, SafeArrayCopy).
std::int64_t LiveArrayCount();

// Resets this thread's faults, counters and pauses.
void ResetThreadState();

}  // namespace standin
