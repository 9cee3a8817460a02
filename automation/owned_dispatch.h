// OwnedDispatch: holds the one reference to a component that a call made, and releases it
// exactly once: early with Release(), or at the end of its life on any other path.
#pragma once

#include "platform_api.h"

namespace tarvolin {

class OwnedDispatch {
 public:
  explicit OwnedDispatch(IDispatch* object) noexcept : object_(object) {}
  OwnedDispatch(const OwnedDispatch&) = delete;
  OwnedDispatch& operator=(const OwnedDispatch&) = delete;
  // A fault inside the component's Release can't be reported from here and is dropped.
  ~OwnedDispatch() { ReleaseContained(); }

  IDispatch* Get() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }

  // Releases the reference now; the holder forgets it before calling, so it is never
  // released twice. A fault inside the component's Release is thrown as an HRESULT.
  void Release();

 private:
  HRESULT ReleaseContained() noexcept;

  IDispatch* object_;
};

}  // namespace tarvolin
