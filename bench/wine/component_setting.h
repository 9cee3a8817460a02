// Where the component of a benchmark run lives: the scripted server inside this process, or
// the reference ShareProps server in a process of its own. A setting makes its component
// answer each case, and says afterwards whether everything handed out came back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/lookup_cases.h"

namespace wine_bench {

using lookup_cases::LookupCase;

class ComponentSetting {
 public:
  virtual ~ComponentSetting() = default;

  virtual const char* Description() const = 0;
  virtual const std::vector<const LookupCase*>& Cases() const = 0;
  // Makes the component answer the case; false with a message when it can't.
  virtual bool Prepare(const LookupCase& lookupCase, std::string* problem) = 0;
  // After that case's calls; false with a message when the component's references didn't
  // all come back.
  virtual bool Finish(std::string* problem) = 0;
  // After the last case: lets go of the component's server; false with a message when it
  // doesn't end as it should.
  virtual bool Close(std::string*) { return true; }
};

// The scripted server, activated by COM from the prefix's registration (in-process).
std::unique_ptr<ComponentSetting> MakeInProcessSetting(std::string* problem);
// The reference server, ShareProps.exe, registered machine-wide in the prefix.
std::unique_ptr<ComponentSetting> MakeCrossProcessSetting(std::string* problem);

}  // namespace wine_bench
