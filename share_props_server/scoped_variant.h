// ScopedVariant: owns one VARIANT and whatever it holds, released with VariantClear.
#pragma once

#include <windows.h>
#include <oleauto.h>

namespace share_props {

class ScopedVariant {
 public:
  ScopedVariant() noexcept { VariantInit(&value_); }
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;
  ScopedVariant(ScopedVariant&& other) noexcept : value_(other.value_) {
    VariantInit(&other.value_);
  }
  ScopedVariant& operator=(ScopedVariant&& other) noexcept {
    if (this != &other) {
      VariantClear(&value_);
      value_ = other.value_;
      VariantInit(&other.value_);
    }
    return *this;
  }
  ~ScopedVariant() { VariantClear(&value_); }

  const VARIANT& Get() const noexcept { return value_; }
  VARTYPE Type() const noexcept { return value_.vt; }
  // For calls that write a new value: whatever was held is released first.
  VARIANT* Receive() noexcept {
    VariantClear(&value_);
    return &value_;
  }

 private:
  VARIANT value_;
};

}  // namespace share_props
