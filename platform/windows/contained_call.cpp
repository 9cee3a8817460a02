// CallContained on Windows: the call runs inside a frame of our own (contained_call_*.S) whose
// structured exception handler exists only while the call is on the stack. The host's own
// faults, before and after, never meet it.
#include "automation/contained_call.h"

#include "platform/windows/contained_call_frame.h"

#if defined(__i386__)
#include <intrin.h>
#endif

namespace tarvolin {
namespace {

#if defined(__i386__)
// The head of this thread's FS:[0] chain of registration records.
using ChainHead = DWORD;
ChainHead ReadChainHead() noexcept { return __readfsdword(0); }
void RestoreChainHead(ChainHead head) noexcept { __writefsdword(0, head); }
#else
// x86_64 handlers live in unwind data: there is no chain to repair.
using ChainHead = int;
ChainHead ReadChainHead() noexcept { return 0; }
void RestoreChainHead(ChainHead) noexcept {}
#endif

}  // namespace

HRESULT CallContained(ContainedFunction call, void* context) noexcept {
  const ChainHead head = ReadChainHead();
  try {
    TarvolinGuardedOutcome outcome{S_OK, 0};
    if (tarvolin_RunGuarded(call, context, &outcome) != 0) {
      return FaultToHresult(outcome.exceptionCode);
    }
    return outcome.result;
  } catch (...) {
    // A C++ exception left the call. On i686 it went past the frame without unlinking the
    // frame's record, which now points into dead stack.
    RestoreChainHead(head);
    return E_UNEXPECTED;
  }
}

}  // namespace tarvolin
