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

// The cleanup is the component's code (the object's destructor), and the object its memory:
// both are reached inside the frame, like the rest.
void ReleaseForeignException(void* object) noexcept {
  auto* exception = static_cast<ForeignCxxException*>(object);
  auto release = [exception] {
    if (exception->cleanup != nullptr) {
      exception->cleanup(kForeignExceptionCaught, exception);
    }
    return S_OK;
  };
  static_cast<void>(CallContained(release));
}

// The thread's floating-point controls, taken before every call into a component. A component
// that faults may leave rounding, precision or flush-to-zero changed and, on x86, values on the
// x87 register stack; a full stack turns every later x87 result into NaN (on i686, every double
// a function returns). After a fault the x87 unit is reset, which empties its stack, and both
// control words are put back as the host had them; on ARM64 FPCR is.
#if defined(__aarch64__)
struct FloatingPointControls {
  unsigned long long fpcr;
};

FloatingPointControls SaveFloatingPointControls() noexcept {
  FloatingPointControls saved;
  asm volatile("mrs %0, fpcr" : "=r"(saved.fpcr));
  return saved;
}

void RestoreFloatingPointAfterFault(const FloatingPointControls& saved) noexcept {
  asm volatile("msr fpcr, %0" : : "r"(saved.fpcr));
}
#else
struct FloatingPointControls {
  unsigned short x87;
  unsigned mxcsr;
};

FloatingPointControls SaveFloatingPointControls() noexcept {
  FloatingPointControls saved;
  asm volatile("fnstcw %0\n\tstmxcsr %1" : "=m"(saved.x87), "=m"(saved.mxcsr));
  return saved;
}

void RestoreFloatingPointAfterFault(const FloatingPointControls& saved) noexcept {
  asm volatile("fninit\n\tfldcw %0\n\tldmxcsr %1" : : "m"(saved.x87), "m"(saved.mxcsr));
}
#endif

}  // namespace

HRESULT CallContained(ContainedFunction call, void* context, bool* faulted) noexcept {
  TarvolinGuardedOutcome outcome{S_OK, 0, nullptr};
  const FloatingPointControls hostControls = SaveFloatingPointControls();
  const bool stopped = tarvolin_RunGuarded(call, context, &outcome) != 0;
  if (faulted != nullptr) {
    *faulted = stopped;
  }
  if (stopped) {
    RestoreFloatingPointAfterFault(hostControls);
    if (outcome.foreignException != nullptr) {
      // The unwind may have reached the frame through the exception's own cleanups, which
      // leave the object's address where the code would be.
      ReleaseForeignException(outcome.foreignException);
      return E_UNEXPECTED;
    }
    return FaultToHresult(outcome.exceptionCode);
  }
  return outcome.result;
}

}  // namespace tarvolin
