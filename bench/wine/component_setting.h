// Where the component of a benchmark run lives: the scripted server inside this process, or
// the reference ShareProps server in a process of its own. A setting makes its component
// answer each case, and says afterwards whether everything handed out came back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/lookup_cases.h"
#include "tools/query/variant_text.h"
#include "platform_api.h"

namespace wine_bench {

struct TimedCase {
  std::string label;
  const char* name;
  const char* defaultText;  // the default is VT_BSTR of this text; null: VT_I4 0
  const char* answer;       // as DescribeVariant shows it
};

// The case's default, owned by the caller (VariantClear it).
VARIANT MakeDefault(const TimedCase& timedCase);

class ComponentSetting {
 public:
  virtual ~ComponentSetting() = default;

  virtual const char* Description() const = 0;
  virtual const std::vector<TimedCase>& Cases() const = 0;
  // Makes the component answer Cases()[index]; false with a message when it can't.
  virtual bool Prepare(std::size_t index, std::string* problem) = 0;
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
