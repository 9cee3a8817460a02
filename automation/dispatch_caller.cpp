#include "automation/dispatch_caller.h"

#include <new>
#include <utility>

#include "automation/contained_call.h"
#include "automation/owned_variant.h"

namespace tarvolin {
namespace {

// DISPPARAMS arguments, in reverse order, all VT_EMPTY to begin with. Calls with few
// arguments, all of the library's, keep them on the stack; longer lists take task memory.
class ArgumentArray {
 public:
  explicit ArgumentArray(std::size_t count) noexcept : count_(count) {
    if (count_ > kInline) {
      void* memory = CoTaskMemAlloc(count_ * sizeof(OwnedVariant));
      if (memory != nullptr) {
        heap_ = static_cast<OwnedVariant*>(memory);
        for (std::size_t i = 0; i < count_; ++i) {
          new (&heap_[i]) OwnedVariant();
        }
      }
    }
  }
  ArgumentArray(const ArgumentArray&) = delete;
  ArgumentArray& operator=(const ArgumentArray&) = delete;
  // Every element released, last to first, then the memory.
  ~ArgumentArray() {
    if (heap_ != nullptr) {
      for (std::size_t i = count_; i > 0; --i) {
        heap_[i - 1].~OwnedVariant();
      }
      CoTaskMemFree(heap_);
    }
  }

  // Null when task memory was needed and couldn't be had.
  OwnedVariant* Elements() noexcept { return count_ > kInline ? heap_ : inline_; }

 private:
  static constexpr std::size_t kInline = 4;
  std::size_t count_;
  OwnedVariant inline_[kInline];
  OwnedVariant* heap_ = nullptr;
};

}  // namespace

OwnedDispatch DispatchCaller::CreateObject(OwnedBstr progId) const noexcept {
  CLSID clsid;
  if (ResolveProgId(std::move(progId), clsid) != S_OK) {
    return OwnedDispatch();
  }
  HRESULT created;
  return CreateInstance(clsid, created);
}

HRESULT DispatchCaller::ResolveProgId(OwnedBstr progId, CLSID& clsid) const noexcept {
  return CLSIDFromProgID(progId.Get(), &clsid);
}

OwnedDispatch DispatchCaller::CreateInstance(const CLSID& clsid, HRESULT& result) const noexcept {
  void* made = nullptr;
  auto create = [&] {
    return CoCreateInstance(clsid, nullptr, kClassContext, IID_IDispatch, &made);
  };
  result = CallContained(create);
  if (result != S_OK) {
    // Whatever a refusing or faulting factory may have written is not an object of ours:
    // forgotten, never released.
    return OwnedDispatch();
  }
  if (made == nullptr) {
    result = E_POINTER;
    return OwnedDispatch();
  }
  auto* object = static_cast<IDispatch*>(made);
  ComponentCode where;
  result = FindWhereCodeRuns(object, where);
  if (result != S_OK) {
    // The object faulted when asked: it answers nothing more, but it is whole, so it is let
    // go, inside the frame, as its code runs here.
    static_cast<void>(OwnedDispatch(object, where).Release());
    return OwnedDispatch();
  }
  return OwnedDispatch(object, where);
}

HRESULT DispatchCaller::InvokeByName(const OwnedDispatch& target, OwnedBstr memberName,
                                     VARIANT* result, WORD flags,
                                     std::initializer_list<const VARIANT*> args) const noexcept {
  DISPID member = DISPID_UNKNOWN;
  const HRESULT found = FindMember(target, std::move(memberName), member);
  if (found != S_OK) {
    return found;
  }
  return InvokeMember(target, member, result, flags, args);
}

HRESULT DispatchCaller::FindMember(const OwnedDispatch& target, OwnedBstr memberName,
                                   DISPID& member) const noexcept {
  member = DISPID_UNKNOWN;
  LPOLESTR names[] = {memberName.Get()};
  auto lookUp = [&] {
    return target.Get()->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &member);
  };
  bool faulted = false;
  const HRESULT found = CallComponent(target.Code(), lookUp, &faulted);
  if (faulted) {
    member = DISPID_UNKNOWN;  // whatever the component was writing is no answer
  }
  return found;
}

HRESULT DispatchCaller::InvokeMember(const OwnedDispatch& target, DISPID member, VARIANT* result,
                                     WORD flags,
                                     std::initializer_list<const VARIANT*> args) const noexcept {
  const std::size_t argCount = args.size();
  ArgumentArray array(argCount);
  OwnedVariant* elements = array.Elements();
  if (elements == nullptr) {
    // Invoke must never see a non-zero count without the values behind it.
    return E_OUTOFMEMORY;
  }
  std::size_t position = argCount;
  for (const VARIANT* arg : args) {
    elements[--position].CopyFrom(*arg);
  }
  DISPPARAMS params{argCount == 0 ? nullptr : AsVariantArray(elements), nullptr,
                    static_cast<UINT>(argCount), 0};
  auto invoke = [&] {
    return target.Get()->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result,
                                nullptr, nullptr);
  };
  bool faulted = false;
  const HRESULT invoked = CallComponent(target.Code(), invoke, &faulted);
  if (faulted) {
    // The component faulted while it may have been writing the answer: a tag without its
    // value, a pointer that is no string yet. Releasing that would free what was never
    // allocated, so it is forgotten; a leak of a half-made value is the only safe outcome.
    *result = VARIANT{};
  }
  return invoked;
}

}  // namespace tarvolin
