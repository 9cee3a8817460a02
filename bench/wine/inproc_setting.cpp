// The in-process setting: the scripted server DLL, whose objects come from a script of this
// process, as in the host tests (tests/wine/host).
#include <optional>

#include "bench/wine/component_setting.h"
#include "bench/wine/loaded_modules.h"
#include "tests/support/scripted_component.h"
#include "tests/support/test_values.h"

namespace wine_bench {
namespace {

const std::wstring kProgIdKey = L"Software\\Classes\\Vornalix.ShareProps";

std::wstring DefaultValue(const std::wstring& key) {
  WCHAR value[MAX_PATH] = L"";
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value,
                   &size) != ERROR_SUCCESS) {
    return std::wstring();
  }
  return value;
}

void SetDefaultValue(const std::wstring& key, const std::wstring& value) {
  HKEY opened;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      &opened, nullptr) != ERROR_SUCCESS) {
    return;
  }
  RegSetValueExW(opened, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
  RegCloseKey(opened);
}

// The ProgID taken out of the prefix's registry for a while, as on a machine where ShareProps
// was never installed; put back as it was. (An interrupted run leaves it out; the scripts'
// prefix set-up registers it again.)
class ProgIdRemoved {
 public:
  ProgIdRemoved() : clsid_(DefaultValue(kProgIdKey + L"\\CLSID")) {
    removed_ =
        !clsid_.empty() && RegDeleteTreeW(HKEY_LOCAL_MACHINE, kProgIdKey.c_str()) == ERROR_SUCCESS;
  }
  ProgIdRemoved(const ProgIdRemoved&) = delete;
  ProgIdRemoved& operator=(const ProgIdRemoved&) = delete;
  ~ProgIdRemoved() {
    if (removed_) {
      SetDefaultValue(kProgIdKey, L"Vornalix.ShareProps");
      SetDefaultValue(kProgIdKey + L"\\CLSID", clsid_);
    }
  }
  bool Removed() const { return removed_; }

 private:
  std::wstring clsid_;
  bool removed_ = false;
};

class InProcessSetting final : public ComponentSetting {
 public:
  explicit InProcessSetting(ScriptedServerConfigureFunction configure) : configure_(configure) {
    for (const lookup_cases::LookupCase* lookupCase : lookup_cases::kBenchCases) {
      cases_.push_back(TimedCase{lookupCase->label, lookupCase->name, lookupCase->defaultText,
                                 lookupCase->answer});
      scripts_.push_back(lookupCase);
    }
  }

  const char* Description() const override {
    return "in-process: the scripted server DLL, main thread in a single-threaded apartment";
  }
  const std::vector<TimedCase>& Cases() const override { return cases_; }

  bool Prepare(std::size_t index, std::string* problem) override {
    const lookup_cases::LookupCase& lookupCase = *scripts_[index];
    script_ = std::make_shared<scripted::Script>();
    script_->KeepNoRecords();
    lookupCase.script(*script_);
    ScriptedServerConfiguration configuration{};
    configuration.create = [](void* script, REFIID riid, void** object) {
      return static_cast<scripted::Script*>(script)->Create(riid, object);
    };
    configuration.context = script_.get();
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
  std::vector<TimedCase> cases_;
  std::vector<const lookup_cases::LookupCase*> scripts_;
  std::shared_ptr<scripted::Script> script_;
  std::optional<ProgIdRemoved> progIdRemoved_;
};

}  // namespace

std::unique_ptr<ComponentSetting> MakeInProcessSetting(std::string* problem) {
  const ScriptedServerConfigureFunction configure = LoadScriptedServer(problem);
  if (configure == nullptr) {
    return nullptr;
  }
  return std::make_unique<InProcessSetting>(configure);
}

}  // namespace wine_bench
