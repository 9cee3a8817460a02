// The providing side of the ShareProps server, reached as any late-bound automation client
// reaches it: created by ProgID, members looked up by name. It shares no code with
// Tarvolin.DLL, so that it checks the library rather than agreeing with it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "lookup/share_props_names.h"

namespace tarvolin::demo {

// One property to provide: a string or a 4-byte integer.
struct ProvidedProperty {
  std::wstring name;
  bool isInteger = false;
  std::wstring text;
  LONG integer = 0;

  static ProvidedProperty Text(std::wstring name, std::wstring text);
  static ProvidedProperty Integer(std::wstring name, LONG integer);
  // As a person reads it: Region="eu-west", LogStatus=7.
  std::string Describe() const;
};

class SharePropsClient {
 public:
  SharePropsClient() = default;
  SharePropsClient(const SharePropsClient&) = delete;
  SharePropsClient& operator=(const SharePropsClient&) = delete;
  ~SharePropsClient();  // lets go of the object; the server ends after its last client

  // Creates the object by ProgID with the library's class context. COM must be initialised.
  HRESULT Connect();
  void Disconnect();

  HRESULT SetProperty(DWORD processId, const ProvidedProperty& property);
  HRESULT ClearProperties(DWORD processId);
  // answer receives the stored value (VT_EMPTY when none); the caller clears it.
  HRESULT GetProperty(DWORD processId, const std::wstring& name, VARIANT* answer);

 private:
  // arguments in the member's own order, first parameter first.
  HRESULT Call(const wchar_t* member, std::vector<VARIANT> arguments, VARIANT* answer);

  IDispatch* store_ = nullptr;
};

// Whether the ProgID names a class in this process's view of the registry.
bool SharePropsRegistered();

std::string Narrow(const std::wstring& text);  // UTF-8

}  // namespace tarvolin::demo
