// One thread's side of a benchmark run: COM initialised, a script of its own made for the
// case, and the case's default.
#pragma once

#include <memory>

#include "tests/support/lookup_cases.h"
#include "tests/support/thread_scripts.h"
#include "lookup/connection_property.h"
#include "standin_control.h"

namespace bench {

class ThreadSession {
 public:
  explicit ThreadSession(const lookup_cases::LookupCase& lookupCase)
      : lookupCase_(lookupCase), defaultValue_(lookup_cases::MakeDefault(lookupCase)) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    auto script = thread_scripts::NewScript();
    lookupCase.script(*script);
    thread_scripts::UseOnThisThread(std::move(script));
    if (!lookupCase.registered) {
      standin::UnregisterAllClasses();  // so only in runs of one thread
    }
  }
  ThreadSession(const ThreadSession&) = delete;
  ThreadSession& operator=(const ThreadSession&) = delete;
  ~ThreadSession() {
    if (!lookupCase_.registered) {
      thread_scripts::Register();
    }
    thread_scripts::UseOnThisThread(nullptr);
    VariantClear(&defaultValue_);
    CoUninitialize();
  }

  const VARIANT& Default() const { return defaultValue_; }

 private:
  const lookup_cases::LookupCase& lookupCase_;
  VARIANT defaultValue_;
};

using LookUpFunction = VARIANT (*)(const char* name, const VARIANT& defaultValue);

// The library's entry in the shape of the bare sequence.
inline VARIANT LibraryLookUp(const char* name, const VARIANT& defaultValue) {
  return GetConnectionProperty(name, defaultValue);
}

}  // namespace bench
