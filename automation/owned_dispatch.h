// OwnedDispatch: holds the one reference to a component that a call made, and releases it
// exactly once: early with Release(), or at the end of its life on any other path. The
// release runs inside the contained-call frame: it is the component's own code.
#pragma once

#include <utility>

#include "platform_api.h"

namespace tarvolin {

class OwnedDispatch {
 public:
  OwnedDispatch() noexcept = default;
  explicit OwnedDispatch(IDispatch* object) noexcept : object_(object) {}
  OwnedDispatch(OwnedDispatch&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  OwnedDispatch& operator=(OwnedDispatch&&) = delete;
  OwnedDispatch(const OwnedDispatch&) = delete;
  OwnedDispatch& operator=(const OwnedDispatch&) = delete;
  // A fault inside the component's Release can't be reported from here and is dropped.
  ~OwnedDispatch() { static_cast<void>(Release()); }

  IDispatch* Get() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }

  // Releases the reference now. The holder forgets it before calling, so it is never
  // released twice. S_OK, or the failure that a fault inside the component's Release became.
  [[nodiscard]] HRESULT Release() noexcept;

 private:
  IDispatch* object_ = nullptr;
};

}  // namespace tarvolin
