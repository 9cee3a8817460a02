#include "tests/support/thread_scripts.h"

#include "lookup/share_props_names.h"
#include "standin_control.h"
#include "tests/support/scripted_registration.h"

namespace thread_scripts {
namespace {

thread_local std::shared_ptr<scripted::Script> threadScript;

}  // namespace

void Register() {
  standin::RegisterClass(tarvolin::kSharePropsProgId, scripted::kScriptedClsid,
                         [](REFIID riid, void** object) {
                           return threadScript ? threadScript->Create(riid, object) : E_FAIL;
                         });
}

std::shared_ptr<scripted::Script> NewScript() {
  auto script = std::make_shared<scripted::Script>();
  script->KeepNoRecords();
  script->SetBookkeepingShield(&standin::PauseFaults, &standin::ResumeFaults);
  return script;
}

void UseOnThisThread(std::shared_ptr<scripted::Script> script) { threadScript = std::move(script); }

}  // namespace thread_scripts
