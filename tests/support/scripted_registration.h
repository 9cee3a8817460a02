// Native only: makes a script's component creatable through the stand-in platform, as a
// registered in-process server makes it on Windows.
#pragma once

#include <memory>

#include "platform_api.h"
#include "standin_control.h"
#include "tests/support/scripted_component.h"

namespace scripted {

// The CLSID under which tests register their scripted components.
extern const CLSID kScriptedClsid;

// Registers script's component as progId (replacing what was registered under that name or
// kScriptedClsid), served as server says, keeps the script's bookkeeping out of the
// stand-in's fault injection, and lets the script see whether the library's fault frame is
// around its steps.
void RegisterWithStandIn(const OLECHAR* progId, const std::shared_ptr<Script>& script,
                         standin::Server server = standin::Server::kInProcess);

}  // namespace scripted
