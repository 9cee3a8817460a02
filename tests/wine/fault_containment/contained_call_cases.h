// The cases of CallContained with no C++ exception in them: faults that end as failures,
// records with the C++ unwinders' throw code that are no C++ exception, results that pass
// through, the caller's registers across a fault, the host's own exceptions and a raised stack
// overflow going on to the host. Each check gives a failure text, or null.
#pragma once

#include "automation/contained_call.h"
#include "platform_api.h"
#include "tests/wine/fault_containment/unwinder_throw.h"

// Error severity: kept as it is.
inline constexpr DWORD kFrameCustomFault = 0xE0C0FFEE;
// No error severity: must not read as success.
inline constexpr DWORD kFrameInformational = 0x60C0FFEE;
// Raised by the host outside any call.
inline constexpr DWORD kFrameHostException = 0xE0A50001;
inline constexpr HRESULT kFrameAccessViolation = static_cast<HRESULT>(EXCEPTION_ACCESS_VIOLATION);

// The compiler must not see that these are null, or it emits a trap instead of the access.
inline int* volatile frameNowhere = nullptr;
inline tarvolin::ContainedFunction volatile frameMissingFunction = nullptr;

inline HRESULT WritesThroughNull(void*) {
  *frameNowhere = 1;
  return S_OK;
}

inline HRESULT CallsThroughNull(void* context) { return frameMissingFunction(context); }

inline HRESULT RaisesCustom(void*) {
  RaiseException(kFrameCustomFault, 0, 0, nullptr);
  return S_OK;
}

inline HRESULT RaisesNonContinuable(void*) {
  RaiseException(kFrameCustomFault, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  return S_OK;
}

inline HRESULT RaisesInformational(void*) {
  RaiseException(kFrameInformational, 0, 0, nullptr);
  return S_OK;
}

inline HRESULT ReturnsGiven(void* context) { return *static_cast<HRESULT*>(context); }

// Nested frames: the inner frame stops its own fault, and the outer frame still stops the
// next one (on i686 the chain of records must be intact after the inner frame is done).
inline HRESULT FaultsAfterInnerFault(void*) {
  if (tarvolin::CallContained(WritesThroughNull, nullptr) != kFrameAccessViolation) {
    return E_FAIL;
  }
  RaiseException(kFrameCustomFault, 0, 0, nullptr);
  return S_OK;
}

struct FrameFaultCase {
  const char* name;
  tarvolin::ContainedFunction call;
  HRESULT expected;
};

inline constexpr HRESULT kFrameCustomFaultResult = static_cast<HRESULT>(kFrameCustomFault);

inline const FrameFaultCase kFrameFaultCases[] = {
    {"access violation", WritesThroughNull, kFrameAccessViolation},
    {"call through a null function pointer", CallsThroughNull, kFrameAccessViolation},
    {"RaiseException with an error code", RaisesCustom, kFrameCustomFaultResult},
    {"non-continuable RaiseException", RaisesNonContinuable, kFrameCustomFaultResult},
    {"RaiseException with a code of no error severity", RaisesInformational, E_UNEXPECTED},
    {"fault after an inner frame's fault", FaultsAfterInnerFault, kFrameCustomFaultResult},
};

// Records with the unwinders' throw code (unwinder_throw.h) that are no C++ exception: the
// component raises them itself, and the frame's handler must read nothing it can't trust. Each
// is a fault like any other: E_UNEXPECTED (the code has no error severity), reported as a
// fault, the component's memory as it was, and the next call works. What the record's one
// parameter, the object, points to:
enum FrameForgedObject {
  kForgedNoParameter,       // the record has no parameter at all
  kForgedNullObject,        // null
  kForgedNoAccessObject,    // a page that refuses every access
  kForgedReservedObject,    // a page reserved, never committed
  kForgedReadOnlyObject,    // a read-only page
  kForgedObjectPastRegion,  // the last 16 bytes of a committed page, the next one reserved only
  kForgedGuardPageObject,   // a guard page, which the first touch would disarm
  kForgedZeroObject,        // 64 zero bytes: an unwinder's object's size, class 0
};

struct FrameForgedRecordCase {
  const char* name;
  FrameForgedObject object;
};

inline constexpr FrameForgedRecordCase kFrameForgedRecordCases[] = {
    {"the throw code with no parameter", kForgedNoParameter},
    {"the throw code with a null object", kForgedNullObject},
    {"the throw code with an object on a page without access", kForgedNoAccessObject},
    {"the throw code with an object on a reserved page", kForgedReservedObject},
    {"the throw code with an object on a read-only page", kForgedReadOnlyObject},
    {"the throw code with an object running past its region", kForgedObjectPastRegion},
    {"the throw code with an object on a guard page", kForgedGuardPageObject},
    {"the throw code with 64 zero bytes for its object", kForgedZeroObject},
};

inline constexpr SIZE_T kFramePage = 4096;            // Windows' page on x86, x86_64 and ARM64
inline constexpr unsigned kFrameUnwinderObject = 64;  // GCC's and libunwind's object on 64-bit

struct FrameForgedRecord {
  DWORD parameters;
  ULONG_PTR object;
  bool continued;  // set when RaiseException returned: the exception was continued
};

inline HRESULT RaisesForgedThrow(void* context) {
  auto* record = static_cast<FrameForgedRecord*>(context);
  RaiseException(UNWINDER_THROW_CODE, 0, record->parameters,
                 record->parameters != 0 ? &record->object : nullptr);
  record->continued = true;
  return S_OK;
}

// The memory a row's object points into, made for the row: two pages reserved, of which the
// row commits what it needs; null for the rows that need none.
inline unsigned char* FrameForgedObjectPages(FrameForgedObject object) {
  if (object == kForgedNoParameter || object == kForgedNullObject) {
    return nullptr;
  }
  auto* pages = static_cast<unsigned char*>(
      VirtualAlloc(nullptr, 2 * kFramePage, MEM_RESERVE, PAGE_NOACCESS));
  DWORD protection = PAGE_READWRITE;
  switch (object) {
    case kForgedNoAccessObject:
      protection = PAGE_NOACCESS;
      break;
    case kForgedReadOnlyObject:
      protection = PAGE_READONLY;
      break;
    case kForgedGuardPageObject:
      protection = PAGE_READWRITE | PAGE_GUARD;
      break;
    default:
      break;
  }
  if (pages != nullptr && object != kForgedReservedObject &&
      VirtualAlloc(pages, kFramePage, MEM_COMMIT, protection) == nullptr) {
    VirtualFree(pages, 0, MEM_RELEASE);
    return nullptr;
  }
  return pages;
}

inline bool FrameIsStillGuardPage(const void* page) {
  MEMORY_BASIC_INFORMATION region;
  return VirtualQuery(page, &region, sizeof region) == sizeof region &&
         (region.Protect & PAGE_GUARD) != 0;
}

inline bool FrameIsStillZero(const volatile unsigned char* bytes) {
  for (unsigned i = 0; i < kFrameUnwinderObject; ++i) {
    if (bytes[i] != 0) {
      return false;
    }
  }
  return true;
}

// Exceptions dispatched on this thread while a row's call runs: the component raises one, and
// any further one means that something faulted on its record, the frame's handler included,
// whether or not the frame then stopped that fault too.
inline volatile LONG frameExceptionsDispatched = 0;

inline LONG WINAPI FrameCountsExceptions(EXCEPTION_POINTERS*) {
  frameExceptionsDispatched = frameExceptionsDispatched + 1;
  return EXCEPTION_CONTINUE_SEARCH;
}

inline const char* CheckForgedThrowRecord(FrameForgedObject object) {
  unsigned char* pages = FrameForgedObjectPages(object);
  if (pages == nullptr && object != kForgedNoParameter && object != kForgedNullObject) {
    return "the row's pages could not be made";
  }
  FrameForgedRecord record = {1, reinterpret_cast<ULONG_PTR>(pages), false};
  if (object == kForgedNoParameter) {
    record.parameters = 0;
  } else if (object == kForgedObjectPastRegion) {
    record.object = reinterpret_cast<ULONG_PTR>(pages + kFramePage - 16);
  }
  bool faulted = false;
  frameExceptionsDispatched = 0;
  void* counting = AddVectoredExceptionHandler(1, FrameCountsExceptions);
  const HRESULT called = tarvolin::CallContained(RaisesForgedThrow, &record, &faulted);
  RemoveVectoredExceptionHandler(counting);
  const char* failure = nullptr;
  if (counting == nullptr) {
    failure = "no vectored handler to count the exceptions dispatched";
  } else if (record.continued) {
    failure = "the exception was continued: the component's code after RaiseException ran";
  } else if (frameExceptionsDispatched != 1) {
    failure = "a second exception was dispatched: something faulted on the record";
  } else if (called != E_UNEXPECTED) {
    failure = "the call did not end as E_UNEXPECTED";
  } else if (!faulted) {
    failure = "the call was not reported as a fault";
  } else if (object == kForgedZeroObject && !FrameIsStillZero(pages)) {
    failure = "the frame wrote into the component's 64 zero bytes";
  } else if (object == kForgedGuardPageObject && !FrameIsStillGuardPage(pages)) {
    failure = "the frame touched the component's guard page";
  }
  if (pages != nullptr) {
    VirtualFree(pages, 0, MEM_RELEASE);
  }
  HRESULT given = S_OK;
  if (failure == nullptr && tarvolin::CallContained(ReturnsGiven, &given) != S_OK) {
    failure = "the next call did not return its result";
  }
  return failure;
}

// What a call that returns gets back as it is.
inline constexpr HRESULT kFramePassedResults[] = {S_OK, S_FALSE, E_FAIL, DISP_E_EXCEPTION,
                                                  DISP_E_UNKNOWNNAME};

// Code inside the call may use every callee-saved register before it faults.
inline HRESULT FaultsWithRegistersInUse(void*) {
#if defined(__aarch64__)
  __asm__ volatile(
      "mov x19, #-1\n\tmov x20, #-1\n\tmov x21, #-1\n\tmov x22, #-1\n\tmov x23, #-1\n\t"
      "mov x24, #-1\n\tmov x25, #-1\n\tmov x26, #-1\n\tmov x27, #-1\n\tmov x28, #-1\n\t"
      "movi d8, #0xffffffffffffffff\n\tmovi d9, #0xffffffffffffffff\n\t"
      "movi d10, #0xffffffffffffffff\n\tmovi d11, #0xffffffffffffffff\n\t"
      "movi d12, #0xffffffffffffffff\n\tmovi d13, #0xffffffffffffffff\n\t"
      "movi d14, #0xffffffffffffffff\n\tmovi d15, #0xffffffffffffffff" ::
          : "x19", "x20", "x21", "x22", "x23", "x24", "x25", "x26", "x27", "x28", "d8", "d9", "d10",
            "d11", "d12", "d13", "d14", "d15");
#elif defined(__x86_64__)
  __asm__ volatile(
      "movq $-1, %%rbx\n\tmovq $-1, %%rsi\n\tmovq $-1, %%rdi\n\tmovq $-1, %%r12\n\t"
      "movq $-1, %%r13\n\tmovq $-1, %%r14\n\tmovq $-1, %%r15" ::
          : "rbx", "rsi", "rdi", "r12", "r13", "r14", "r15");
#else
  __asm__ volatile("movl $-1, %%ebx\n\tmovl $-1, %%esi\n\tmovl $-1, %%edi" ::: "ebx", "esi", "edi");
#endif
  *frameNowhere = 3;
  return S_OK;
}

// Values the optimiser keeps in callee-saved registers across three calls that fault.
inline const char* CheckCallerKeepsItsRegisters() {
  volatile unsigned seed = 7;
  unsigned a = seed * 3, b = seed * 5, c = seed * 11, d = seed * 13, e = seed * 17;
  const char* failure = nullptr;
  for (int i = 0; i < 3; ++i) {
    if (tarvolin::CallContained(FaultsWithRegistersInUse, nullptr) != kFrameAccessViolation) {
      failure = "a fault with the registers in use did not end as an access violation";
    }
    a += 1, b += 2, c += 3, d += 4, e += 5;
  }
  if (a != 24u || b != 41u || c != 86u || d != 103u || e != 134u) {
    return "a value of the caller's changed across the faults";
  }
  return failure;
}

inline DWORD frameHostFilterSaw = 0;

inline LONG WINAPI FrameHostFilter(EXCEPTION_POINTERS* pointers) {
  frameHostFilterSaw = pointers->ExceptionRecord->ExceptionCode;
  return EXCEPTION_CONTINUE_EXECUTION;
}

// An exception the host raises outside any call is the host's: it reaches the host's
// last-chance filter, untouched by a frame left behind.
inline const char* CheckHostExceptionReachesTheHost() {
  frameHostFilterSaw = 0;
  LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(FrameHostFilter);
  RaiseException(kFrameHostException, 0, 0, nullptr);
  SetUnhandledExceptionFilter(previous);
  return frameHostFilterSaw == kFrameHostException
             ? nullptr
             : "the host's exception did not reach the host's filter";
}

inline HRESULT RaisesStackOverflow(void*) {
  RaiseException(STATUS_STACK_OVERFLOW, 0, 0, nullptr);
  return S_OK;
}

// A stack overflow is never stopped: it goes on to the host's own handlers (here its
// last-chance filter, which lets the raise return), and the call ends as if nothing stopped
// it. This one leaves the thread its guard page.
inline const char* CheckStackOverflowGoesOnToTheHost() {
  frameHostFilterSaw = 0;
  LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(FrameHostFilter);
  const HRESULT called = tarvolin::CallContained(RaisesStackOverflow, nullptr);
  SetUnhandledExceptionFilter(previous);
  if (frameHostFilterSaw != static_cast<DWORD>(STATUS_STACK_OVERFLOW)) {
    return "the stack overflow did not reach the host's filter";
  }
  return called == S_OK ? nullptr : "the call did not end as if nothing stopped the overflow";
}
