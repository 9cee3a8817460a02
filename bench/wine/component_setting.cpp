#include "bench/wine/component_setting.h"

#include "tests/support/test_values.h"

namespace wine_bench {

VARIANT MakeDefault(const TimedCase& timedCase) {
  return timedCase.defaultText == nullptr ? scripted::IntegerVariant(0)
                                          : scripted::TextVariant(timedCase.defaultText);
}

}  // namespace wine_bench
