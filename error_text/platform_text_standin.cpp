// Natively the platform is our stand-in, which has no message tables: codes show by number and
// name only, and tests compare them whole.
#include "error_text/error_text.h"

namespace tarvolin {

std::string PlatformText(std::uint32_t, const std::vector<std::string>&) { return std::string(); }

}  // namespace tarvolin
