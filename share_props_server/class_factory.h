// ClassFactory: what the server registers with COM. Each CreateInstance makes a new
// SharePropsObject over the one store of the process, so every client, in any process,
// reads and writes the same properties.
#pragma once

#include "property_store.h"
#include "server_lifetime.h"

namespace share_props {

class ClassFactory final : public IClassFactory {
 public:
  // Starts with one reference, the caller's.
  ClassFactory(PropertyStore& store, ServerLifetime& lifetime) noexcept
      : store_(store), lifetime_(lifetime) {}
  ClassFactory(const ClassFactory&) = delete;
  ClassFactory& operator=(const ClassFactory&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IClassFactory
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  // Counts like a live object, so a client may keep the server between creations.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  ~ClassFactory() = default;

  volatile LONG references_ = 1;
  PropertyStore& store_;
  ServerLifetime& lifetime_;
};

}  // namespace share_props
