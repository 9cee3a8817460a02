#include "tests/support/scripted_registration.h"

#include "standin_control.h"

namespace scripted {

const CLSID kScriptedClsid = {
    0x5c0e7a41, 0x2d9b, 0x4f36, {0x9a, 0x1e, 0x73, 0x40, 0xb2, 0x8c, 0x61, 0xd5}};

void RegisterWithStandIn(const OLECHAR* progId, const std::shared_ptr<Script>& script,
                         standin::Server server) {
  script->SetBookkeepingShield(&standin::PauseFaults, &standin::ResumeFaults);
  script->SetFrameProbe(&standin::InsideContainedCall);
  standin::RegisterClass(
      progId, kScriptedClsid,
      [script](REFIID riid, void** object) { return script->Create(riid, object); }, server);
}

}  // namespace scripted
