/*
 * Wraps an object's IDispatch in a reference-counted proxy that forwards the four dispatch calls
 * unchanged but answers QueryInterface by itself. The proxy takes over the one reference its maker
 * was given and gives it up when its own count reaches zero. A query for IClientSecurity yields an
 * embedded second object that shares the proxy's count and is tallied per thread. The address of
 * the proxy's QueryInterface is also published, so that other code can recognise it.
 */
#include "standard_proxy.h"

#include <atomic>
#include <new>

#include "standin_control.h"

namespace standin {
namespace {

thread_local ProxyQueries securityQueries{};

class StandardProxy final : public IDispatch {
 public:
  explicit StandardProxy(IDispatch* object) : object_(object) {}

  // Every proxy shares one interface table: read from one made for the purpose, with no object.
  static const void* QueryInterfaceCode() {
    // A null object is fine here: the sample dies through the defaulted destructor, which never
    // touches object_, and not through Release, which would call it.
    const StandardProxy sample(nullptr);
    // The object begins with a pointer to its interface table, and IUnknown puts QueryInterface in
    // slot 0, so two reads give the code's address.
    return (*reinterpret_cast<void* const* const*>(static_cast<const IUnknown*>(&sample)))[0];
  }
  StandardProxy(const StandardProxy&) = delete;
  StandardProxy& operator=(const StandardProxy&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) {
      return E_POINTER;
    }
    if (IsEqualGUID(riid, IID_IClientSecurity)) {
      ++securityQueries.asked;
      // A query outside the frame moves both counters: 3 asked with 1 outside means 2 were made
      // inside.
      if (!InsideContainedCall()) {
        ++securityQueries.outsideFrame;
      }
      AddRef();
      *object = &security_;
      return S_OK;
    }
    // Both identifiers give the same pointer, also when asked through security_, which keeps COM's
    // identity rule. Other interfaces are refused without asking the object.
    if (IsEqualGUID(riid, IID_IDispatch) || IsEqualGUID(riid, IID_IUnknown)) {
      AddRef();
      *object = static_cast<IDispatch*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(references_.fetch_add(1) + 1);
  }
  ULONG STDMETHODCALLTYPE Release() override {
    // fetch_sub answers the count before the subtraction, so the holder that takes it from 1 to 0
    // is the one that deletes.
    const long left = references_.fetch_sub(1) - 1;
    if (left == 0) {
      // Copied to a local because object_ can't be read once the proxy is deleted.
      IDispatch* object = object_;
      delete this;
      object->Release();  // the object's last Release may fault: the proxy is gone by then
    }
    return static_cast<ULONG>(left);
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return object_->GetTypeInfoCount(count);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return object_->GetTypeInfo(index, locale, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* dispIds) override {
    return object_->GetIDsOfNames(riid, names, count, locale, dispIds);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID locale, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                   UINT* argumentError) override {
    return object_->Invoke(member, riid, locale, flags, params, result, exception, argumentError);
  }

 private:
  // The proxy manager's IClientSecurity: only its IUnknown part, which is all a caller that
  // asks whether this is a proxy uses. It shares the proxy's references.
  class Security final : public IUnknown {
   public:
    explicit Security(StandardProxy& proxy) : proxy_(proxy) {}
    Security(const Security&) = delete;
    Security& operator=(const Security&) = delete;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
      return proxy_.QueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return proxy_.AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return proxy_.Release(); }

   private:
    StandardProxy& proxy_;
  };

  ~StandardProxy() = default;

  IDispatch* object_;
  std::atomic<long> references_{1};
  // Lives and dies with the proxy, so it needs no count of its own. During construction it only
  // binds the reference to *this and calls nothing.
  Security security_{*this};
};

}  // namespace

IDispatch* MakeStandardProxy(IDispatch* object) {
  StandardProxy* proxy = nullptr;
  {
    const FaultPause pause;  // COM's own memory: never failed or counted
    proxy = new (std::nothrow) StandardProxy(object);
  }
  if (proxy == nullptr) {
    // The pause has ended by now, so the object's own code runs under the thread's usual fault
    // injection and counting.
    object->Release();
  }
  return proxy;
}

ProxyQueries ClientSecurityQueries() { return securityQueries; }

const void* ProxyManagerCode() {
  static const void* const code = StandardProxy::QueryInterfaceCode();
  return code;
}

}  // namespace standin
