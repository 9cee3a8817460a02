// The cross-process setting: the reference server in a process of its own. This process
// keeps one object of it (the provider) for the whole run, as the process that provides
// properties does; without it the server would end after every call.
#include "bench/wine/component_setting.h"
#include "bench/wine/reference_server.h"

namespace wine_bench {
namespace {

constexpr DWORD kServerEndTimeoutMs = 30 * 1000;

class CrossProcessSetting final : public ComponentSetting {
 public:
  const char* Description() const override {
    return "across processes: the reference server ShareProps.exe, main thread in a "
           "single-threaded apartment";
  }
  const std::vector<const LookupCase*>& Cases() const override { return ServerCases(); }

  bool Connect(std::string* problem) {
    const HRESULT connected = provider_.Connect();
    if (connected != S_OK) {
      *problem = "can't create Vornalix.ShareProps: " + tarvolin::demo::HresultText(connected);
      return false;
    }
    servers_ = ServerProcessIds();
    if (servers_.size() != 1) {
      *problem = std::to_string(servers_.size()) + " ShareProps.exe processes, not one";
      return false;
    }
    return ProvideForThisProcess(provider_, problem);
  }

  bool Prepare(const LookupCase&, std::string*) override { return true; }

  // One server answered everything: had it ended in between, the properties would be gone.
  bool Finish(std::string* problem) override {
    if (ServerProcessIds() != servers_) {
      *problem = "the server process changed during the calls";
      return false;
    }
    return true;
  }

  // With the provider gone, no reference is left unless the calls leaked one.
  bool Close(std::string* problem) override {
    provider_.Disconnect();
    if (!WaitForProcessEnd(servers_.front(), kServerEndTimeoutMs)) {
      *problem = "ShareProps.exe still runs after the last client let go: a reference leaked";
      return false;
    }
    return true;
  }

 private:
  tarvolin::demo::SharePropsClient provider_;
  std::vector<DWORD> servers_;
};

}  // namespace

std::unique_ptr<ComponentSetting> MakeCrossProcessSetting(std::string* problem) {
  auto setting = std::make_unique<CrossProcessSetting>();
  if (!setting->Connect(problem)) {
    return nullptr;
  }
  return setting;
}

}  // namespace wine_bench
