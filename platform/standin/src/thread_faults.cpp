// Per-thread fault injection and counters. Kept trivially constructible so that the counting
// operator new can consult it at any point of a thread's life without allocating itself.
#include "thread_faults.h"

#include "standin_control.h"

namespace standin {
namespace {

struct ThreadFaults {
  std::uint64_t allocations;
  std::uint64_t allocationToFail;  // the value of allocations that fails; 0: none armed
  std::uint64_t variantCopies;
  std::uint64_t variantCopyToFail;
  HRESULT variantCopyFailure;
  unsigned pauseDepth;
};

thread_local ThreadFaults faults{};

}  // namespace

void FailNthAllocation(std::uint64_t n) {
  faults.allocationToFail = n == 0 ? 0 : faults.allocations + n;
}

std::uint64_t AllocationCount() { return faults.allocations; }

bool TakeAllocationTicket() {
  if (faults.pauseDepth != 0) {
    return false;
  }
  ++faults.allocations;
  if (faults.allocations != faults.allocationToFail) {
    return false;
  }
  faults.allocationToFail = 0;
  return true;
}

void FailNthVariantCopy(std::uint64_t n, HRESULT failure) {
  faults.variantCopyToFail = n == 0 ? 0 : faults.variantCopies + n;
  faults.variantCopyFailure = failure;
}

std::uint64_t VariantCopyCount() { return faults.variantCopies; }

void PauseFaults() { ++faults.pauseDepth; }

void ResumeFaults() {
  if (faults.pauseDepth != 0) {
    --faults.pauseDepth;
  }
}

void ResetThreadState() { faults = ThreadFaults{}; }

namespace internal {

bool TakeVariantCopyTicket(HRESULT* failure) noexcept {
  if (faults.pauseDepth != 0) {
    return false;
  }
  ++faults.variantCopies;
  if (faults.variantCopies != faults.variantCopyToFail) {
    return false;
  }
  faults.variantCopyToFail = 0;
  *failure = faults.variantCopyFailure;
  return true;
}

}  // namespace internal
}  // namespace standin
