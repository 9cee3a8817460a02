#include "automation/dispatch_caller.h"

#include <memory>
#include <new>

#include "automation/contained_call.h"
#include "automation/owned_variant.h"

namespace tarvolin {
namespace {

// DISPPARAMS arguments, in reverse order. Calls with few arguments, all of the library's,
// keep them on the stack; longer lists go to the heap.
class ArgumentArray {
 public:
  explicit ArgumentArray(std::size_t count) noexcept : count_(count) {
    if (count_ > kInline) {
      heap_.reset(new (std::nothrow) OwnedVariant[count_]);
    }
  }

  // Null when a heap array was needed and couldn't be had.
  OwnedVariant* Elements() noexcept { return count_ > kInline ? heap_.get() : inline_; }

 private:
  static constexpr std::size_t kInline = 4;
  std::size_t count_;
  OwnedVariant inline_[kInline];
  std::unique_ptr<OwnedVariant[]> heap_;
};

}  // namespace

IDispatch* DispatchCaller::CreateObject(OwnedBstr progId) const {
  CLSID clsid;
  if (CLSIDFromProgID(progId.Get(), &clsid) != S_OK) {
    return nullptr;
  }
  void* object = nullptr;
  auto create = [&] {
    return CoCreateInstance(clsid, nullptr,
                            CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                            IID_IDispatch, &object);
  };
  if (CallContained(create) != S_OK) {
    return nullptr;
  }
  return static_cast<IDispatch*>(object);
}

bool DispatchCaller::InvokeByName(IDispatch* target, OwnedBstr memberName, VARIANT* result,
                                  WORD flags, std::initializer_list<const VARIANT*> args) const {
  VariantClear(result);

  DISPID member = DISPID_UNKNOWN;
  LPOLESTR names[] = {memberName.Get()};
  auto lookUp = [&] {
    return target->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &member);
  };
  const HRESULT found = CallContained(lookUp);
  if (found != S_OK) {
    throw found;
  }

  const std::size_t argCount = args.size();
  HRESULT invoked;
  {
    ArgumentArray array(argCount);
    OwnedVariant* elements = array.Elements();
    if (elements == nullptr) {
      // Invoke must never see a non-zero count without the values behind it.
      throw E_OUTOFMEMORY;
    }
    std::size_t position = argCount;
    for (const VARIANT* arg : args) {
      elements[--position].CopyFrom(*arg);
    }
    DISPPARAMS params{argCount == 0 ? nullptr : elements->Receive(), nullptr,
                      static_cast<UINT>(argCount), 0};
    auto invoke = [&] {
      return target->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr,
                            nullptr);
    };
    invoked = CallContained(invoke);
  }
  if (invoked != S_OK) {
    throw invoked;
  }
  return true;
}

}  // namespace tarvolin
