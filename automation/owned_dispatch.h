// OwnedDispatch: holds the one reference to a component that a call made, and releases it
// exactly once: early with Release(), or at the end of its life on any other path. The
// release is a call into the component, run where its code runs (ComponentCode).
#pragma once

#include <utility>

#include "automation/contained_call.h"
#include "platform_api.h"

namespace tarvolin {

class OwnedDispatch {
 public:
  OwnedDispatch() noexcept = default;
  explicit OwnedDispatch(IDispatch* object,
                         ComponentCode code = ComponentCode::kInThisProcess) noexcept
      : object_(object), code_(code) {}
  OwnedDispatch(OwnedDispatch&& other) noexcept
      : object_(std::exchange(other.object_, nullptr)), code_(other.code_) {}
  OwnedDispatch& operator=(OwnedDispatch&&) = delete;
  OwnedDispatch(const OwnedDispatch&) = delete;
  OwnedDispatch& operator=(const OwnedDispatch&) = delete;
  // A fault inside the component's Release can't be reported from here and is dropped.
  ~OwnedDispatch() { static_cast<void>(Release()); }

  IDispatch* Get() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  // Where the object's code runs: every call into it, its release included, runs accordingly.
  ComponentCode Code() const noexcept { return code_; }

  // Releases the reference now. The holder forgets it before calling, so it is never
  // released twice. S_OK, or the failure that a fault inside the component's Release became.
  [[nodiscard]] HRESULT Release() noexcept;

 private:
  IDispatch* object_ = nullptr;
  ComponentCode code_ = ComponentCode::kInThisProcess;
};

}  // namespace tarvolin
