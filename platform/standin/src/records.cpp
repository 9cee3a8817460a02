// VT_RECORD values. The copy takes the platform's steps in the platform's order, as read in
// Wine's oleaut32 and measured under Wine 8 with a record information of our own that fails
// each step in turn: the value is first copied as it is (the source's record and record
// information, no reference of its own), then the record information is asked for the
// record's size, a zeroed block of that size is allocated, the record information is
// referenced once more and asked to copy the record into the block. A step that fails ends
// the copy there, and the destination keeps what it got that far:
// - GetSize failed: a shallow copy of the source, its record and its record information;
// - the block couldn't be had: no record, and the source's record information unreferenced;
// - RecordCopy failed: the new block and a reference of its own.
// A record without record information copies as it is: E_INVALIDARG when it has a record.
#include "records.h"

#include <cstring>
#include <mutex>
#include <unordered_set>

namespace standin::internal {
namespace {

// The blocks that copies made. The platform's VariantClear leaves a record's block where it
// is (Wine's clears the record and releases its record information, nothing more); the
// stand-in frees the blocks of its own copies, so that a copied record doesn't read as a leak,
// and never a record that someone else made. A block that a caller abandons stays reachable
// here. Never destroyed, so that no exit-time check finds these blocks unreachable.
struct CopiedBlocks {
  std::mutex lock;
  std::unordered_set<void*> blocks;
};

CopiedBlocks& Copied() {
  static auto* copied = new CopiedBlocks;
  return *copied;
}

void* AllocateBlock(ULONG size) noexcept {
  void* block = CoTaskMemAlloc(size);
  if (block == nullptr) {
    return nullptr;
  }
  std::memset(block, 0, size == 0 ? 1 : size);
  CopiedBlocks& copied = Copied();
  const std::lock_guard<std::mutex> held(copied.lock);
  copied.blocks.insert(block);
  return block;
}

void FreeIfCopied(void* block) noexcept {
  CopiedBlocks& copied = Copied();
  const std::lock_guard<std::mutex> held(copied.lock);
  if (copied.blocks.erase(block) != 0) {
    CoTaskMemFree(block);
  }
}

}  // namespace

HRESULT CopyRecord(VARIANT* destination, const VARIANT* source) noexcept {
  *destination = *source;
  IRecordInfo* const info = V_RECORDINFO(source);
  if (info == nullptr) {
    return V_RECORD(source) == nullptr ? S_OK : E_INVALIDARG;
  }
  ULONG size = 0;
  const HRESULT sized = info->GetSize(&size);
  if (FAILED(sized)) {
    return sized;
  }
  V_RECORD(destination) = AllocateBlock(size);
  if (V_RECORD(destination) == nullptr) {
    return E_OUTOFMEMORY;
  }
  info->AddRef();
  return info->RecordCopy(V_RECORD(source), V_RECORD(destination));
}

void ClearRecord(VARIANT* value) noexcept {
  IRecordInfo* const info = V_RECORDINFO(value);
  if (info != nullptr) {
    info->RecordClear(V_RECORD(value));
    info->Release();
  }
  FreeIfCopied(V_RECORD(value));
}

}  // namespace standin::internal
