// CallContained on Windows: the call runs inside a frame of our own (contained_call_*.S) whose
// structured exception handler exists only while the call is on the stack. The host's own
// faults, before and after, never meet it.
#include "automation/contained_call.h"

#include <cstdint>

#include "platform/windows/contained_call_frame.h"

namespace tarvolin {
namespace {

// The head of a C++ exception object as GCC's runtime lays it out (the Itanium C++ ABI's
// _Unwind_Exception): its cleanup destroys the object and frees it.
struct ForeignCxxException {
  std::uint64_t exceptionClass;
  void (*cleanup)(int reason, ForeignCxxException* exception);
};
constexpr int kForeignExceptionCaught = 1;  // _URC_FOREIGN_EXCEPTION_CAUGHT

// The cleanup is the component's code (the object's destructor): contained like the rest.
void ReleaseForeignException(void* object) noexcept {
  auto* exception = static_cast<ForeignCxxException*>(object);
  if (exception == nullptr || exception->cleanup == nullptr) {
    return;
  }
  auto release = [exception] {
    exception->cleanup(kForeignExceptionCaught, exception);
    return S_OK;
  };
  static_cast<void>(CallContained(release));
}

}  // namespace

HRESULT CallContained(ContainedFunction call, void* context, bool* faulted) noexcept {
  TarvolinGuardedOutcome outcome{S_OK, 0, nullptr};
  const bool stopped = tarvolin_RunGuarded(call, context, &outcome) != 0;
  if (faulted != nullptr) {
    *faulted = stopped;
  }
  if (stopped) {
    ReleaseForeignException(outcome.foreignException);
    return FaultToHresult(outcome.exceptionCode);
  }
  return outcome.result;
}

}  // namespace tarvolin
