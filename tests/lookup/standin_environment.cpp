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

ProgIdRemoved::ProgIdRemoved() : removed_(true) { standin::UnregisterAllClasses(); }

ProgIdRemoved::~ProgIdRemoved() {
  if (Served() != nullptr) {
    scripted::RegisterWithStandIn(tarvolin::kSharePropsProgId, Served());
  }
}

}  // namespace lookup_test
