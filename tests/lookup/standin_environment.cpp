// The lookup tables natively: the library linked in, the stand-in creating the scripted
// component, and a single-threaded apartment made anew for each test.
#include <unistd.h>

#include <cstdio>

#include "lookup/connection_property.h"
#include "lookup/share_props_names.h"
#include "standin_control.h"
#include "tests/lookup/lookup_environment.h"
#include "tests/support/scripted_registration.h"

namespace lookup_test {
namespace {

std::shared_ptr<scripted::Script>& Served() {
  static std::shared_ptr<scripted::Script> served;
  return served;
}

}  // namespace

bool Serve(const std::shared_ptr<scripted::Script>& script) {
  standin::ResetThreadState();
  const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (initialised != S_OK) {
    std::fprintf(stderr, "CoInitializeEx failed: 0x%08X\n", static_cast<unsigned>(initialised));
    return false;
  }
  Served() = script;
  scripted::RegisterWithStandIn(tarvolin::kSharePropsProgId, script);
  return true;
}

void StopServing() {
  standin::ResetThreadState();
  standin::UnregisterAllClasses();
  Served().reset();
  CoUninitialize();
}

VARIANT Ask(const char* name, const VARIANT& defaultValue) {
  return GetConnectionProperty(name, defaultValue);
}

std::int64_t LiveStrings() { return standin::LiveStringCount(); }

// The stand-in's GetCurrentProcessId keeps a copy of this; the test asks the system itself.
std::uint32_t OwnProcessId() { return static_cast<std::uint32_t>(getpid()); }

// The stand-in's proxies stand for objects of local servers: one registered for the purpose.
struct OtherApartmentProxy::State {
  std::shared_ptr<scripted::Script> object = std::make_shared<scripted::Script>();
  IUnknown* proxy = nullptr;
};

OtherApartmentProxy::OtherApartmentProxy() : state_(std::make_unique<State>()) {
  const CLSID kOtherServer = {0x6D0C33A1, 0x4B0E, 0x4C55, {0x9A, 0x1E, 0x3C, 0x52, 0, 0, 0, 1}};
  std::shared_ptr<scripted::Script> object = state_->object;
  standin::RegisterClass(
      WIDE("Tarvolin.Tests.OtherApartment"), kOtherServer,
      [object](REFIID riid, void** made) { return object->Create(riid, made); },
      standin::Server::kLocal);
  void* proxy = nullptr;
  const HRESULT made =
      CoCreateInstance(kOtherServer, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &proxy);
  if (made != S_OK) {
    std::fprintf(stderr, "no proxy: 0x%08X\n", static_cast<unsigned>(made));
    return;
  }
  state_->proxy = static_cast<IUnknown*>(proxy);
}

OtherApartmentProxy::~OtherApartmentProxy() {
  if (state_->proxy != nullptr) {
    state_->proxy->Release();
  }
}

IUnknown* OtherApartmentProxy::Get() const { return state_->proxy; }

ProgIdRemoved::ProgIdRemoved() : removed_(true) { standin::UnregisterAllClasses(); }

ProgIdRemoved::~ProgIdRemoved() {
  if (Served() != nullptr) {
    scripted::RegisterWithStandIn(tarvolin::kSharePropsProgId, Served());
  }
}

}  // namespace lookup_test
