// The in-process setting: the scripted server DLL, whose objects come from a script of this
// process, as in the host tests (tests/wine/host).
#include <optional>

#include "bench/wine/component_setting.h"
#include "demo/share_props_client.h"
#include "tests/wine/host/host_modules.h"

namespace wine_bench {
namespace {

class InProcessSetting final : public ComponentSetting {
 public:
  explicit InProcessSetting(ScriptedServerConfigureFunction configure) : configure_(configure) {}

  const char* Description() const override {
    return "in-process: the scripted server DLL, main thread in a single-threaded apartment";
  }
  const std::vector<const LookupCase*>& Cases() const override { return cases_; }

  bool Prepare(const LookupCase& lookupCase, std::string* problem) override {
    script_ = std::make_shared<scripted::Script>();
    script_->KeepNoRecords();
    lookupCase.script(*script_);
    const ScriptedServerConfiguration configuration = host::ServedBy(*script_);
    configure_(&configuration);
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
    configure_(nullptr);
    const scripted::ObjectCounts counts = script_->Counts();
    script_.reset();
    if (counts.live != 0 || counts.releases != counts.created + counts.addRefs) {
      *problem = "components unbalanced: " + std::to_string(counts.created) + " made, " +
                 std::to_string(counts.live) + " live, " + std::to_string(counts.addRefs) +
                 " AddRef, " + std::to_string(counts.releases) + " Release";
      return false;
    }
    return true;
  }

 private:
  ScriptedServerConfigureFunction configure_;
  const std::vector<const LookupCase*> cases_{std::begin(lookup_cases::kBenchCases),
                                              std::end(lookup_cases::kBenchCases)};
  std::shared_ptr<scripted::Script> script_;
  std::optional<host::ProgIdRemoved> progIdRemoved_;
};

// Whether COM activates the scripted server for the ProgID: the module this process configures.
bool ProgIdLeadsToScriptedServer() {
  CLSID registered;
  CLSID scripted;
  return CLSIDFromProgID(host::kSharePropsProgId, &registered) == S_OK &&
         CLSIDFromString(SCRIPTED_SERVER_CLSID, &scripted) == S_OK &&
         IsEqualCLSID(registered, scripted);
}

}  // namespace

std::unique_ptr<ComponentSetting> MakeInProcessSetting(std::string* problem) {
  const ScriptedServerConfigureFunction configure = host::LoadedModules().configureServer;
  if (configure == nullptr || !ProgIdLeadsToScriptedServer()) {
    *problem = tarvolin::demo::Narrow(host::kSharePropsProgId) +
               " doesn't lead to the scripted in-process server here";
    return nullptr;
  }
  return std::make_unique<InProcessSetting>(configure);
}

}  // namespace wine_bench
