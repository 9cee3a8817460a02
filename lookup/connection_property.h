// The module's exported entry. The host names a property and gives a default; the answer is
// the ShareProps component's value of that property for the calling process, or a deep copy
// of the default when there is none or anything fails. Nothing is raised across this
// boundary. The default stays the caller's; the answer becomes the caller's, who releases it
// with VariantClear.
#pragma once

#include "platform_api.h"

extern "C" VARIANT WINAPIV GetConnectionProperty(const char* name, VARIANT defaultValue) noexcept;
