// Stand-in internals shared by the allocation and copy functions; not part of the test
// controls.
#pragma once

#include "platform_api.h"

namespace standin::internal {

// True when this VariantCopy is the one armed to fail; failure then holds the code to answer.
bool TakeVariantCopyTicket(HRESULT* failure) noexcept;

}  // namespace standin::internal
