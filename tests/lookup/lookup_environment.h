// Where the lookup's case tables run. Natively the library is linked in and the stand-in
// creates the scripted component; under Wine a host process loads Tarvolin.DLL, and COM
// activates the scripted server that the test prefix registers for the ProgID. Each test
// program links the one implementation that fits it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform_api.h"
#include "tests/support/scripted_component.h"

namespace lookup_test {

// The calling thread is ready for lookups, and the component that the library creates comes
// from script until StopServing. False, with the reason on stderr, where that can't be.
[[nodiscard]] bool Serve(const std::shared_ptr<scripted::Script>& script);
void StopServing();

// The library's entry, as the host calls it; the caller owns the answer.
VARIANT Ask(const char* name, const VARIANT& defaultValue);

// Strings alive in the process, where they are counted (the stand-in); 0 where not.
std::int64_t LiveStrings();

// This process's ID as the operating system gives it, never through the library's platform
// layer: what the component must be asked with.
std::uint32_t OwnProcessId();

// A standard proxy, the platform's own, for an object of another apartment (the stand-in's:
// for an object of a local server), held as long as the holder lives. Get() is null, with the
// reason on stderr, where none can be made.
class OtherApartmentProxy {
 public:
  OtherApartmentProxy();
  OtherApartmentProxy(const OtherApartmentProxy&) = delete;
  OtherApartmentProxy& operator=(const OtherApartmentProxy&) = delete;
  ~OtherApartmentProxy();

  IUnknown* Get() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Takes the ProgID out of the registration for its lifetime, as on a machine where ShareProps
// was never installed, and puts it back afterwards.
class ProgIdRemoved {
 public:
  ProgIdRemoved();
  ProgIdRemoved(const ProgIdRemoved&) = delete;
  ProgIdRemoved& operator=(const ProgIdRemoved&) = delete;
  ~ProgIdRemoved();

  bool Removed() const { return removed_; }

 private:
  bool removed_ = false;
};

}  // namespace lookup_test
