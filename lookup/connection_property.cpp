#include "lookup/connection_property.h"

#include "automation/owned_variant.h"
#include "lookup/observed_lookup.h"

extern "C" VARIANT WINAPIV GetConnectionProperty(const char* name, VARIANT defaultValue) noexcept {
  tarvolin::OwnedVariant result;
  tarvolin::NoObserver nobody;
  // Every failure, of any kind, ends here: in a copy of the default, which also releases
  // whatever the failed lookup left in the result.
  if (!tarvolin::LookUp(name, defaultValue, result, nobody)) {
    result.CopyFrom(defaultValue);
  }
  return result.HandOver();
}
