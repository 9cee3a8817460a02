// OwnedBstr: sole owner of one BSTR (or null), freed at the end of its life. Move-only: a
// function that takes one by value owns it from then on and frees it on every path.
#pragma once

#include "platform_api.h"

namespace tarvolin {

class OwnedBstr {
 public:
  OwnedBstr() noexcept = default;
  // Copies text with SysAllocString; a failed allocation leaves the holder null.
  explicit OwnedBstr(const OLECHAR* text) noexcept;
  OwnedBstr(OwnedBstr&& other) noexcept;
  OwnedBstr& operator=(OwnedBstr&& other) noexcept;
  OwnedBstr(const OwnedBstr&) = delete;
  OwnedBstr& operator=(const OwnedBstr&) = delete;
  ~OwnedBstr();

  BSTR Get() const noexcept { return text_; }

 private:
  BSTR text_ = nullptr;
};

}  // namespace tarvolin
