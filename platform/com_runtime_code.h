// Whether a piece of code is the COM runtime's own: the module that implements
// CoCreateInstance, where the platform keeps its standard proxy manager. One declaration, two
// implementations: the platform's (windows/com_runtime_code.cpp) and the stand-in's.
#pragma once

namespace tarvolin {

// code: the address of a function, as an object's interface table holds it. Never faults,
// whatever the address.
[[nodiscard]] bool IsComRuntimeCode(const void* code) noexcept;

}  // namespace tarvolin
