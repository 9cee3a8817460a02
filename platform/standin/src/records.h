// Copying and clearing VT_RECORD values, for VariantCopy and VariantClear.
#pragma once

#include "platform_api.h"

namespace standin::internal {

// Copies source, a VT_RECORD by value, into destination, which holds nothing; on failure the
// destination holds what the platform's copy leaves there (records.cpp).
HRESULT CopyRecord(VARIANT* destination, const VARIANT* source) noexcept;

// Clears the record and releases its record information, as VariantClear does.
void ClearRecord(VARIANT* value) noexcept;

}  // namespace standin::internal
