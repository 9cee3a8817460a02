// The cases of CallContained that need no C++ runtime: faults that end as failures, records
// with the C++ unwinders' throw code that are no C++ exception, results that pass through, the
// caller's registers across a fault, the host's own exceptions and a raised stack overflow
// going on to the host. Written in the common subset of C and C++:
// contained_call_test.cpp (wine, wine32) and the arm64 lane's runtime-less
// tests/winarm64/contained_call.c run the same cases. Each check gives a failure text, or null.
#pragma once

#include "platform_api.h"
#include "tests/wine/fault_containment/unwinder_throw.h"

#ifdef __cplusplus
extern "C" {
#endif
// tarvolin::CallContained as C calls it (contained_call_from_c.cpp); the second also says
// whether the call faulted.
HRESULT CallContainedFromC(HRESULT (*call)(void* context), void* context);
HRESULT CallContainedReportingFaultFromC(HRESULT (*call)(void* context), void* context,
                                         int* faulted);
#ifdef __cplusplus
}
#endif

#define FRAME_CUSTOM_FAULT 0xE0C0FFEEu    // error severity: kept as it is
#define FRAME_INFORMATIONAL 0x60C0FFEEu   // no error severity: must not read as success
#define FRAME_HOST_EXCEPTION 0xE0A50001u  // raised by the host outside any call
#define FRAME_ACCESS_VIOLATION ((HRESULT)EXCEPTION_ACCESS_VIOLATION)

// The compiler must not see that these are null, or it emits a trap instead of the access.
static int* volatile frame_nowhere = 0;
static HRESULT (*volatile frame_missing_function)(void*) = 0;

static inline HRESULT WritesThroughNull(void* context) {
  (void)context;
  *frame_nowhere = 1;
  return S_OK;
}

static inline HRESULT CallsThroughNull(void* context) { return frame_missing_function(context); }

static inline HRESULT RaisesCustom(void* context) {
  (void)context;
  RaiseException(FRAME_CUSTOM_FAULT, 0, 0, 0);
  return S_OK;
}

static inline HRESULT RaisesNonContinuable(void* context) {
  (void)context;
  RaiseException(FRAME_CUSTOM_FAULT, EXCEPTION_NONCONTINUABLE, 0, 0);
  return S_OK;
}

static inline HRESULT RaisesInformational(void* context) {
  (void)context;
  RaiseException(FRAME_INFORMATIONAL, 0, 0, 0);
  return S_OK;
}

static inline HRESULT ReturnsGiven(void* context) { return *(HRESULT*)context; }

// Nested frames: the inner frame stops its own fault, and the outer frame still stops the
// next one (on i686 the chain of records must be intact after the inner frame is done).
static inline HRESULT FaultsAfterInnerFault(void* context) {
  (void)context;
  if (CallContainedFromC(WritesThroughNull, 0) != FRAME_ACCESS_VIOLATION) {
    return E_FAIL;
  }
  RaiseException(FRAME_CUSTOM_FAULT, 0, 0, 0);
  return S_OK;
}

typedef struct {
  const char* name;
  HRESULT (*call)(void* context);
  HRESULT expected;
} FrameFaultCase;

static const FrameFaultCase kFrameFaultCases[] = {
    {"access violation", WritesThroughNull, FRAME_ACCESS_VIOLATION},
    {"call through a null function pointer", CallsThroughNull, FRAME_ACCESS_VIOLATION},
    {"RaiseException with an error code", RaisesCustom, (HRESULT)FRAME_CUSTOM_FAULT},
    {"non-continuable RaiseException", RaisesNonContinuable, (HRESULT)FRAME_CUSTOM_FAULT},
    {"RaiseException with a code of no error severity", RaisesInformational, E_UNEXPECTED},
    {"fault after an inner frame's fault", FaultsAfterInnerFault, (HRESULT)FRAME_CUSTOM_FAULT},
};

// Records with the unwinders' throw code (unwinder_throw.h) that are no C++ exception: the
// component raises them itself, and the frame's handler must read nothing it can't trust. Each
// is a fault like any other: E_UNEXPECTED (the code has no error severity), reported as a
// fault, the component's memory as it was, and the next call works. What the record's one
// parameter, the object, points to:
typedef enum {
  kForgedNoParameter,       // the record has no parameter at all
  kForgedNullObject,        // null
  kForgedNoAccessObject,    // a page that refuses every access
  kForgedReservedObject,    // a page reserved, never committed
  kForgedReadOnlyObject,    // a read-only page
  kForgedObjectPastRegion,  // the last 16 bytes of a committed page, the next one reserved only
  kForgedGuardPageObject,   // a guard page, which the first touch would disarm
  kForgedZeroObject,        // 64 zero bytes: an unwinder's object's size, class 0
} FrameForgedObject;

typedef struct {
  const char* name;
  FrameForgedObject object;
} FrameForgedRecordCase;

static const FrameForgedRecordCase kFrameForgedRecordCases[] = {
    {"the throw code with no parameter", kForgedNoParameter},
    {"the throw code with a null object", kForgedNullObject},
    {"the throw code with an object on a page without access", kForgedNoAccessObject},
    {"the throw code with an object on a reserved page", kForgedReservedObject},
    {"the throw code with an object on a read-only page", kForgedReadOnlyObject},
    {"the throw code with an object running past its region", kForgedObjectPastRegion},
    {"the throw code with an object on a guard page", kForgedGuardPageObject},
    {"the throw code with 64 zero bytes for its object", kForgedZeroObject},
};

#define FRAME_PAGE 4096u           // the page size of Windows on x86, x86_64 and ARM64
#define FRAME_UNWINDER_OBJECT 64u  // the size of GCC's and libunwind's object on 64-bit

typedef struct {
  DWORD parameters;
  ULONG_PTR object;
  int continued;  // set when RaiseException returned: the exception was continued
} FrameForgedRecord;

static inline HRESULT RaisesForgedThrow(void* context) {
  FrameForgedRecord* record = (FrameForgedRecord*)context;
  RaiseException(UNWINDER_THROW_CODE, 0, record->parameters,
                 record->parameters != 0 ? &record->object : 0);
  record->continued = 1;
  return S_OK;
}

// The memory a row's object points into, made for the row: two pages reserved, of which the
// row commits what it needs; null for the rows that need none.
static inline unsigned char* FrameForgedObjectPages(FrameForgedObject object) {
  if (object == kForgedNoParameter || object == kForgedNullObject) {
    return 0;
  }
  unsigned char* pages =
      (unsigned char*)VirtualAlloc(0, 2 * FRAME_PAGE, MEM_RESERVE, PAGE_NOACCESS);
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
  if (pages != 0 && object != kForgedReservedObject &&
      VirtualAlloc(pages, FRAME_PAGE, MEM_COMMIT, protection) == 0) {
    VirtualFree(pages, 0, MEM_RELEASE);
    return 0;
  }
  return pages;
}

static inline int FrameIsStillGuardPage(const void* page) {
  MEMORY_BASIC_INFORMATION region;
  return VirtualQuery(page, &region, sizeof region) == sizeof region &&
         (region.Protect & PAGE_GUARD) != 0;
}

static inline int FrameIsStillZero(const unsigned char* bytes) {
  for (unsigned i = 0; i < FRAME_UNWINDER_OBJECT; ++i) {
    if (((const volatile unsigned char*)bytes)[i] != 0) {
      return 0;
    }
  }
  return 1;
}

// Exceptions dispatched on this thread while a row's call runs: the component raises one, and
// any further one means that something faulted on its record, the frame's handler included,
// whether or not the frame then stopped that fault too.
static volatile LONG frame_exceptions_dispatched = 0;

static inline LONG WINAPI FrameCountsExceptions(EXCEPTION_POINTERS* pointers) {
  (void)pointers;
  frame_exceptions_dispatched = frame_exceptions_dispatched + 1;
  return EXCEPTION_CONTINUE_SEARCH;
}

static inline const char* CheckForgedThrowRecord(FrameForgedObject object) {
  unsigned char* pages = FrameForgedObjectPages(object);
  if (pages == 0 && object != kForgedNoParameter && object != kForgedNullObject) {
    return "the row's pages could not be made";
  }
  FrameForgedRecord record = {1, (ULONG_PTR)pages, 0};
  if (object == kForgedNoParameter) {
    record.parameters = 0;
  } else if (object == kForgedObjectPastRegion) {
    record.object = (ULONG_PTR)(pages + FRAME_PAGE - 16);
  }
  int faulted = 0;
  frame_exceptions_dispatched = 0;
  void* counting = AddVectoredExceptionHandler(1, FrameCountsExceptions);
  const HRESULT called = CallContainedReportingFaultFromC(RaisesForgedThrow, &record, &faulted);
  RemoveVectoredExceptionHandler(counting);
  const char* failure = 0;
  if (counting == 0) {
    failure = "no vectored handler to count the exceptions dispatched";
  } else if (record.continued) {
    failure = "the exception was continued: the component's code after RaiseException ran";
  } else if (frame_exceptions_dispatched != 1) {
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
  if (pages != 0) {
    VirtualFree(pages, 0, MEM_RELEASE);
  }
  HRESULT given = S_OK;
  if (failure == 0 && CallContainedFromC(ReturnsGiven, &given) != S_OK) {
    failure = "the next call did not return its result";
  }
  return failure;
}

// What a call that returns gets back as it is.
static const HRESULT kFramePassedResults[] = {S_OK, S_FALSE, E_FAIL, DISP_E_EXCEPTION,
                                              DISP_E_UNKNOWNNAME};

// Code inside the call may use every callee-saved register before it faults.
static inline HRESULT FaultsWithRegistersInUse(void* context) {
  (void)context;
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
  *frame_nowhere = 3;
  return S_OK;
}

// Values the optimiser keeps in callee-saved registers across three calls that fault.
static inline const char* CheckCallerKeepsItsRegisters(void) {
  volatile unsigned seed = 7;
  unsigned a = seed * 3, b = seed * 5, c = seed * 11, d = seed * 13, e = seed * 17;
  const char* failure = 0;
  for (int i = 0; i < 3; ++i) {
    if (CallContainedFromC(FaultsWithRegistersInUse, 0) != FRAME_ACCESS_VIOLATION) {
      failure = "a fault with the registers in use did not end as an access violation";
    }
    a += 1, b += 2, c += 3, d += 4, e += 5;
  }
  if (a != 24u || b != 41u || c != 86u || d != 103u || e != 134u) {
    return "a value of the caller's changed across the faults";
  }
  return failure;
}

static DWORD frame_host_filter_saw = 0;

static inline LONG WINAPI FrameHostFilter(EXCEPTION_POINTERS* pointers) {
  frame_host_filter_saw = pointers->ExceptionRecord->ExceptionCode;
  return EXCEPTION_CONTINUE_EXECUTION;
}

// An exception the host raises outside any call is the host's: it reaches the host's
// last-chance filter, untouched by a frame left behind.
static inline const char* CheckHostExceptionReachesTheHost(void) {
  frame_host_filter_saw = 0;
  LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(FrameHostFilter);
  RaiseException(FRAME_HOST_EXCEPTION, 0, 0, 0);
  SetUnhandledExceptionFilter(previous);
  return frame_host_filter_saw == FRAME_HOST_EXCEPTION
             ? 0
             : "the host's exception did not reach the host's filter";
}

static inline HRESULT RaisesStackOverflow(void* context) {
  (void)context;
  RaiseException(STATUS_STACK_OVERFLOW, 0, 0, 0);
  return S_OK;
}

// A stack overflow is never stopped: it goes on to the host's own handlers (here its
// last-chance filter, which lets the raise return), and the call ends as if nothing stopped
// it. This one leaves the thread its guard page.
static inline const char* CheckStackOverflowGoesOnToTheHost(void) {
  frame_host_filter_saw = 0;
  LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(FrameHostFilter);
  const HRESULT called = CallContainedFromC(RaisesStackOverflow, 0);
  SetUnhandledExceptionFilter(previous);
  if (frame_host_filter_saw != (DWORD)STATUS_STACK_OVERFLOW) {
    return "the stack overflow did not reach the host's filter";
  }
  return called == S_OK ? 0 : "the call did not end as if nothing stopped the overflow";
}
