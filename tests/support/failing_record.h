// A record default whose copy fails part-way, for the tests of what a failed copy leaves
// behind. The record is a number and a string; its record information is a small object of
// ours that fails GetSize or RecordCopy as a shape says, counts its references, deletes itself
// at the last as any object does, and counts each RecordClear of the caller's record. The
// platform's own VariantCopy is what these shapes put to the test.
#pragma once

#include <cstring>
#include <ostream>

#include "platform_api.h"

namespace scripted {

// What a failed copy may leave behind depends on where it fails.
enum class RecordFailure {
  kNone,        // the record information answers everything
  kGetSize,     // GetSize fails: the platform has copied the value as it is, nothing more
  kRecordCopy,  // RecordCopy fails: the platform has made a block and referenced the info
};

// The codes the failing steps answer: interface-specific, so that each shows whose it is.
inline constexpr HRESULT kSizeFailure = static_cast<HRESULT>(0x80040201);
inline constexpr HRESULT kRecordCopyFailure = static_cast<HRESULT>(0x80040202);

struct SampleRecord {
  LONG number;
  BSTR text;
};

class FailingRecordInfo final : public IRecordInfo {
 public:
  // With one reference: the caller's record default holds it.
  explicit FailingRecordInfo(RecordFailure failure) : failure_(failure) {}

  // Who asked this object to clear the record at record, and how often.
  int ClearsOf(const void* record) const { return record == watched_ ? watchedClears_ : 0; }
  void Watch(const void* record) { watched_ = record; }
  ULONG References() const { return references_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    // {0000002F-0000-0000-C000-000000000046}, IRecordInfo's documented identifier.
    static const IID kIRecordInfo = {0x0000002F, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    if (object == nullptr) {
      return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == kIRecordInfo) {
      *object = static_cast<IRecordInfo*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      delete this;
    }
    return left;
  }

  HRESULT STDMETHODCALLTYPE RecordInit(PVOID record) override {
    if (record == nullptr) {
      return E_INVALIDARG;
    }
    std::memset(record, 0, sizeof(SampleRecord));
    return S_OK;
  }
  // Frees the record's string, as clearing a record releases what it holds.
  HRESULT STDMETHODCALLTYPE RecordClear(PVOID record) override {
    if (record == nullptr) {
      return E_INVALIDARG;
    }
    if (record == watched_) {
      ++watchedClears_;
    }
    auto* sample = static_cast<SampleRecord*>(record);
    SysFreeString(sample->text);
    sample->text = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RecordCopy(PVOID existing, PVOID made) override {
    if (existing == nullptr || made == nullptr) {
      return E_INVALIDARG;
    }
    if (failure_ == RecordFailure::kRecordCopy) {
      return kRecordCopyFailure;
    }
    const auto* from = static_cast<const SampleRecord*>(existing);
    auto* to = static_cast<SampleRecord*>(made);
    to->number = from->number;
    to->text = from->text == nullptr ? nullptr : SysAllocString(from->text);
    return to->text == nullptr && from->text != nullptr ? E_OUTOFMEMORY : S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetGuid(GUID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetName(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSize(ULONG* size) override {
    if (failure_ == RecordFailure::kGetSize) {
      return kSizeFailure;
    }
    *size = sizeof(SampleRecord);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetField(PVOID, LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFieldNoCopy(PVOID, LPCOLESTR, VARIANT*, PVOID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE PutField(ULONG, PVOID, LPCOLESTR, VARIANT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE PutFieldNoCopy(ULONG, PVOID, LPCOLESTR, VARIANT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetFieldNames(ULONG*, BSTR*) override { return E_NOTIMPL; }
  BOOL STDMETHODCALLTYPE IsMatchingType(IRecordInfo* other) override { return other == this; }
  PVOID STDMETHODCALLTYPE RecordCreate() override { return nullptr; }
  HRESULT STDMETHODCALLTYPE RecordCreateCopy(PVOID, PVOID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RecordDestroy(PVOID) override { return E_NOTIMPL; }

 private:
  ~FailingRecordInfo() = default;

  RecordFailure failure_;
  ULONG references_ = 1;
  const void* watched_ = nullptr;
  int watchedClears_ = 0;
};

// A default whose copy fails, as a table row: how it fails, what the copy answers, and the
// references the platform's half-made copy took of its own (which the library forgets with
// it: measured under Wine 8, VariantCopy references the record information before it calls
// RecordCopy).
struct FailedCopyShape {
  const char* label;
  RecordFailure failure;
  bool withInfo;  // false: a record without record information
  HRESULT copyFailure;
  ULONG referencesKept;
};

inline constexpr FailedCopyShape kFailedCopyShapes[] = {
    {"RecordInfoWithoutSize", RecordFailure::kGetSize, true, kSizeFailure, 0},
    {"RecordThatWontCopy", RecordFailure::kRecordCopy, true, kRecordCopyFailure, 1},
    {"RecordWithoutRecordInfo", RecordFailure::kNone, false, E_INVALIDARG, 0},
};

// The host's side of a shape: its record with a string in it, its record information with the
// one reference its default holds, and the default, a VT_RECORD of the two. Frees the record's
// string at the end, and lets go of the default as a host does, with VariantClear.
class RecordDefault {
 public:
  explicit RecordDefault(const FailedCopyShape& shape)
      : info_(new FailingRecordInfo(shape.failure)) {
    record_.number = 42;
    record_.text = SysAllocString(WIDE("the host's own"));
    info_->Watch(&record_);
    std::memset(&value_, 0, sizeof(value_));
    value_.vt = VT_RECORD;
    V_RECORD(&value_) = &record_;
    V_RECORDINFO(&value_) = shape.withInfo ? info_ : nullptr;
    std::memcpy(&recordBefore_, &record_, sizeof(record_));
    std::memcpy(&valueBefore_, &value_, sizeof(value_));
  }
  RecordDefault(const RecordDefault&) = delete;
  RecordDefault& operator=(const RecordDefault&) = delete;
  ~RecordDefault() {
    if (V_RECORDINFO(&value_) != nullptr) {
      VariantClear(&value_);  // clears the record, releases the record information
    } else {
      SysFreeString(record_.text);
      info_->Release();
    }
  }

  const VARIANT& Value() const { return value_; }
  FailingRecordInfo& Info() const { return *info_; }
  const SampleRecord& Record() const { return record_; }
  // The default's bytes and the record's bytes, each as they were made.
  bool ValueAsMade() const { return std::memcmp(&value_, &valueBefore_, sizeof(value_)) == 0; }
  bool RecordAsMade() const { return std::memcmp(&record_, &recordBefore_, sizeof(record_)) == 0; }
  // Lets go of the references a forgotten half-made copy kept, so the object can go.
  void DropKept(ULONG kept) const {
    for (ULONG i = 0; i < kept; ++i) {
      info_->Release();
    }
  }

 private:
  SampleRecord record_{};
  SampleRecord recordBefore_{};
  FailingRecordInfo* info_;
  VARIANT value_;
  VARIANT valueBefore_;
};

inline void PrintTo(const FailedCopyShape& shape, std::ostream* out) { *out << shape.label; }

}  // namespace scripted
