/*
 * Moves take the string and leave the source null, and SysFreeString accepts null, so a moved-from
 * holder is destroyed without a check.
 */
#include "automation/owned_bstr.h"

#include <utility>

namespace tarvolin {

OwnedBstr::OwnedBstr(const OLECHAR* text) noexcept : text_(SysAllocString(text)) {}

OwnedBstr::OwnedBstr(OwnedBstr&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}

OwnedBstr& OwnedBstr::operator=(OwnedBstr&& other) noexcept {
  if (this != &other) {
    SysFreeString(text_);
    text_ = std::exchange(other.text_, nullptr);
  }
  return *this;
}

OwnedBstr::~OwnedBstr() { SysFreeString(text_); }

}  // namespace tarvolin
