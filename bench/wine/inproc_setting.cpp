// The in-process setting: the scripted server DLL, whose objects come from a script of this
// process, as in the host tests (tests/wine/host).
#include <optional>

#include "bench/wine/component_setting.h"
#include "demo/share_props_client.h"
#include "lookup/share_props_names.h"
#include "tests/lookup/lookup_environment.h"
#include "tests/wine/host/host_modules.h"

namespace wine_bench {
namespace {

class InProcessSetting final : public ComponentSetting {
 public:
  const char* Description() const override {
    return "in-process: the scripted server DLL, main thread in a single-threaded apartment";
  }
  const std::vector<const LookupCase*>& Cases() const override { return cases_; }

  bool Prepare(const LookupCase& lookupCase, std::string* problem) override {
    script_ = std::make_shared<scripted::Script>();
    script_->KeepNoRecords();
    lookupCase.script(*script_);
    if (!lookup_test::Serve(script_)) {
      *problem = "can't serve the case's script";
      return false;
    }
    if (!lookupCase.registered) {
      progIdRemoved_.emplace();
      if (!progIdRemoved_->Removed()) {
        *problem = "can't take the ProgID out of the registry";
        return false;
      }
    }
    return true;
  }

  // Every component made was released, each exactly once: one Release for the reference it
  // was made with and one for each AddRef.
  bool Finish(std::string* problem) override {
    progIdRemoved_.reset();
    lookup_test::StopServing();
    const scripted::ObjectCounts counts = script_->Counts();
    script_.reset();
    if (!counts.AllReleased()) {
      *problem = "components unbalanced: " + counts.Text();
      return false;
    }
    return true;
  }

 private:
  const std::vector<const LookupCase*> cases_{std::begin(lookup_cases::kBenchCases),
                                              std::end(lookup_cases::kBenchCases)};
  std::shared_ptr<scripted::Script> script_;
  std::optional<lookup_test::ProgIdRemoved> progIdRemoved_;
};

// Whether COM activates the scripted server for the ProgID: the module this process configures.
bool ProgIdLeadsToScriptedServer() {
  CLSID registered;
  CLSID scripted;
  return CLSIDFromProgID(tarvolin::kSharePropsProgId, &registered) == S_OK &&
         CLSIDFromString(SCRIPTED_SERVER_CLSID, &scripted) == S_OK &&
         IsEqualCLSID(registered, scripted);
}

}  // namespace

std::unique_ptr<ComponentSetting> MakeInProcessSetting(std::string* problem) {
  if (host::LoadedModules().configureServer == nullptr || !ProgIdLeadsToScriptedServer()) {
    *problem = tarvolin::demo::Narrow(tarvolin::kSharePropsProgId) +
               " doesn't lead to the scripted in-process server here";
    return nullptr;
  }
  return std::make_unique<InProcessSetting>();
}

}  // namespace wine_bench
