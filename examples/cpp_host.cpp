// A C++ host: the same call as c_host.c, with the values held by a small owner so that
// every path releases them. Usage: cpp-host [PropertyName]
#include <cstdio>
#include <tarvolin/connection_property.h>

namespace {

// Owns one VARIANT and clears it when it goes out of scope.
class ScopedVariant {
 public:
  ScopedVariant() { VariantInit(&value_); }
  // Takes over a VARIANT whose owner we have become, e.g. GetConnectionProperty's answer.
  explicit ScopedVariant(const VARIANT& adopted) : value_(adopted) {}
  ~ScopedVariant() { VariantClear(&value_); }
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;

  VARIANT* get() { return &value_; }
  // Empties the holder for an out-parameter to fill.
  VARIANT* receive() {
    VariantClear(&value_);
    return &value_;
  }

 private:
  VARIANT value_;
};

// COM initialised on this thread for the owner's lifetime.
class ComApartment {
 public:
  ComApartment() : ready_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComApartment() {
    if (ready_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  bool ready() const { return ready_; }

 private:
  bool ready_;
};

}  // namespace

int main(int argc, char** argv) {
  const char* name = argc > 1 ? argv[1] : "SubID";
  ComApartment com;
  if (!com.ready()) {
    std::fprintf(stderr, "COM could not be initialised\n");
    return 1;
  }

  ScopedVariant fallback;
  VARIANT* fallback_value = fallback.receive();
  fallback_value->vt = VT_I4;
  fallback_value->lVal = -1;

  // The default is passed by value but stays ours; the answer is adopted at once.
  ScopedVariant value(GetConnectionProperty(name, *fallback.get()));

  ScopedVariant text;
  if (SUCCEEDED(VariantChangeType(text.receive(), value.get(), 0, VT_BSTR))) {
    std::printf("%s = %ls (vt %u)\n", name, text.get()->bstrVal, unsigned{value.get()->vt});
  } else {
    std::printf("%s: a value of vt %u\n", name, unsigned{value.get()->vt});
  }
  return 0;
}
