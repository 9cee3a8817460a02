// Natively: "Vornalix.ShareProps" registered so that each thread's creations come from a
// script of that thread's choosing. Threads that use scripts of their own share no component
// state, so running several of them measures the library and the platform, not the scripted
// component's lock.
#pragma once

#include <memory>

#include "tests/support/scripted_component.h"

namespace thread_scripts {

// Registers the ProgID once for the process (again after UnregisterAllClasses).
void Register();

// A script for long runs: no records kept, bookkeeping out of the fault injection. Made
// before threads share it, since setting it up is not safe while it answers.
std::shared_ptr<scripted::Script> NewScript();

// Creations on this thread come from script from now on; null refuses them (E_FAIL).
void UseOnThisThread(std::shared_ptr<scripted::Script> script);

}  // namespace thread_scripts
