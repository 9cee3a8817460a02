// COM as far as the library meets it: per-thread apartments, ProgID resolution and creation
// through the classes that tests register.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "standard_proxy.h"
#include "standin_control.h"

// The platform's values of the interface identifiers in use.
const IID IID_NULL = {0x00000000, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClientSecurity = {0x0000013D, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

bool IsEqualGUID(const GUID& left, const GUID& right) {
  return left.Data1 == right.Data1 && left.Data2 == right.Data2 && left.Data3 == right.Data3 &&
         std::memcmp(left.Data4, right.Data4, sizeof(left.Data4)) == 0;
}

namespace standin {
namespace {

// ---- Apartments ----

enum class Apartment : unsigned char { kNone, kSingleThreaded, kMultiThreaded };

struct ThreadApartment {
  Apartment kind;
  unsigned initialisations;  // CoInitializeEx calls that still await their CoUninitialize
};

thread_local ThreadApartment apartment{};
thread_local DWORD lastClassContext = 0;
thread_local std::uint64_t creations = 0;

// Threads that joined the MTA. While there are any, a thread that never initialised COM is
// implicitly in the MTA too, as on the platform.
std::atomic<int> mtaMembers{0};

bool ThreadMayCreate() { return apartment.kind != Apartment::kNone || mtaMembers.load() > 0; }

// ---- Registered classes ----
//
// Every lookup resolves a ProgID and creates an object, on many threads at once, while tests
// change the registrations only between calls. So each thread resolves against its own copy
// of the registrations, refreshed under the lock only when their generation has moved on: the
// common path takes no lock and writes nothing that another thread reads, and threads calling
// at once don't queue behind each other here.

struct Registration {
  std::u16string progId;
  CLSID clsid;
  std::shared_ptr<const ClassFactory> factory;
  DWORD servedIn;  // the class context bit of its server
  bool proxied;    // handed out through a standard proxy
};

struct Registry {
  std::mutex mutex;
  std::vector<Registration> classes;
  std::atomic<std::uint64_t> generation{1};  // moves on with every change, under the lock
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

struct ThreadView {
  std::uint64_t generation = 0;  // 0: never taken
  std::vector<Registration> classes;
  // A factory may create further objects and so refresh the view while it runs: the view it
  // came from is kept until no factory of this thread is running any more.
  unsigned factoriesRunning = 0;
  std::vector<std::vector<Registration>> replaced;
};

thread_local ThreadView threadView;

const std::vector<Registration>& CurrentClasses() {
  Registry& registry = TheRegistry();
  ThreadView& view = threadView;
  if (view.generation != registry.generation.load(std::memory_order_acquire)) {
    const FaultPause pause;  // the stand-in's own bookkeeping is never failed or counted
    const std::lock_guard<std::mutex> lock(registry.mutex);
    if (view.factoriesRunning > 0) {
      view.replaced.push_back(std::move(view.classes));
    }
    view.classes = registry.classes;
    view.generation = registry.generation.load(std::memory_order_relaxed);
  }
  return view.classes;
}

class FactoryRunning {
 public:
  FactoryRunning() { ++threadView.factoriesRunning; }
  FactoryRunning(const FactoryRunning&) = delete;
  FactoryRunning& operator=(const FactoryRunning&) = delete;
  ~FactoryRunning() {
    if (--threadView.factoriesRunning == 0 && !threadView.replaced.empty()) {
      threadView.replaced.clear();
    }
  }
};

DWORD ClassContextOf(Server server) {
  switch (server) {
    case Server::kInProcess:
      return CLSCTX_INPROC_SERVER;
    case Server::kInProcessHandler:
      return CLSCTX_INPROC_HANDLER;
    case Server::kLocal:
    case Server::kLocalCustomMarshalled:
      return CLSCTX_LOCAL_SERVER;
  }
  return 0;
}

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c; }

// ProgIDs are registry key names, which the platform compares without regard to case.
bool SameProgId(std::u16string_view left, std::u16string_view right) {
  return left.size() == right.size() &&
         std::equal(left.begin(), left.end(), right.begin(),
                    [](char16_t a, char16_t b) { return FoldAscii(a) == FoldAscii(b); });
}

}  // namespace

void RegisterClass(const OLECHAR* progId, const CLSID& clsid, ClassFactory factory, Server server) {
  Registration added{progId, clsid, std::make_shared<const ClassFactory>(std::move(factory)),
                     ClassContextOf(server), server == Server::kLocal};
  Registry& registry = TheRegistry();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  auto& classes = registry.classes;
  classes.erase(std::remove_if(classes.begin(), classes.end(),
                               [&](const Registration& existing) {
                                 return SameProgId(existing.progId, added.progId) ||
                                        IsEqualGUID(existing.clsid, added.clsid);
                               }),
                classes.end());
  classes.push_back(std::move(added));
  registry.generation.fetch_add(1, std::memory_order_release);
}

void UnregisterAllClasses() {
  Registry& registry = TheRegistry();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  registry.classes.clear();
  registry.generation.fetch_add(1, std::memory_order_release);
}

DWORD LastClassContext() { return lastClassContext; }
std::uint64_t CreationCount() { return creations; }

}  // namespace standin

HRESULT CoInitializeEx(void* reserved, DWORD coInit) {
  using standin::Apartment;
  if (reserved != nullptr) {
    return E_INVALIDARG;
  }
  const Apartment wanted = (coInit & COINIT_APARTMENTTHREADED) != 0 ? Apartment::kSingleThreaded
                                                                    : Apartment::kMultiThreaded;
  auto& apartment = standin::apartment;
  if (apartment.kind == Apartment::kNone) {
    apartment = {wanted, 1};
    if (wanted == Apartment::kMultiThreaded) {
      standin::mtaMembers.fetch_add(1);
    }
    return S_OK;
  }
  if (apartment.kind != wanted) {
    return RPC_E_CHANGED_MODE;
  }
  ++apartment.initialisations;
  return S_FALSE;
}

void CoUninitialize() {
  using standin::Apartment;
  auto& apartment = standin::apartment;
  if (apartment.initialisations == 0 || --apartment.initialisations != 0) {
    return;
  }
  if (apartment.kind == Apartment::kMultiThreaded) {
    standin::mtaMembers.fetch_sub(1);
  }
  apartment.kind = Apartment::kNone;
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
  if (progId == nullptr || clsid == nullptr) {
    return E_INVALIDARG;
  }
  for (const standin::Registration& registration : standin::CurrentClasses()) {
    if (standin::SameProgId(registration.progId, progId)) {
      *clsid = registration.clsid;
      return S_OK;
    }
  }
  return CO_E_CLASSSTRING;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD classContext, REFIID riid,
                         void** object) {
  if (object == nullptr) {
    return E_POINTER;
  }
  *object = nullptr;
  standin::lastClassContext = classContext;
  ++standin::creations;
  if (outer != nullptr) {
    return CLASS_E_NOAGGREGATION;
  }
  if (!standin::ThreadMayCreate()) {
    return CO_E_NOTINITIALIZED;
  }
  const standin::ClassFactory* factory = nullptr;
  bool proxied = false;
  for (const standin::Registration& registration : standin::CurrentClasses()) {
    // A class whose server the context doesn't name is, for this call, not registered.
    if (IsEqualGUID(registration.clsid, clsid) && (registration.servedIn & classContext) != 0) {
      factory = registration.factory.get();
      proxied = registration.proxied;
      break;
    }
  }
  if (factory == nullptr) {
    return REGDB_E_CLASSNOTREG;
  }
  const standin::FactoryRunning running;
  const HRESULT made = (*factory)(riid, object);
  if (made != S_OK || !proxied || *object == nullptr) {
    return made;
  }
  // Both interfaces a factory here answers are the object's IDispatch.
  *object = standin::MakeStandardProxy(static_cast<IDispatch*>(*object));
  return *object != nullptr ? S_OK : E_OUTOFMEMORY;
}
