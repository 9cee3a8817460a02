#include "tests/support/bare_sequence.h"

#include <cstring>

#include "lookup/share_props_names.h"
#include "tests/lookup/log_status_table.h"

namespace bare {
namespace {

constexpr DWORD kAnyServer = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// The name as the component must receive it: a BSTR widened through the ANSI code page; a
// null name stays a null string.
BSTR Widen(const char* name) {
  if (name == nullptr) {
    return nullptr;
  }
  const int counted = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
  if (counted <= 0) {
    return nullptr;
  }
  // The count includes the terminator: "Region" gives 7, so a string of 6 is made, and
  // SysAllocStringLen adds the room for the seventh unit.
  BSTR wide = SysAllocStringLen(nullptr, static_cast<UINT>(counted - 1));
  if (wide != nullptr) {
    MultiByteToWideChar(CP_ACP, 0, name, -1, wide, counted);
  }
  return wide;
}

// GetProperty(processId, name) into answer; true only for S_OK twice.
bool Ask(IDispatch* component, DWORD processId, BSTR name, VARIANT* answer) {
  // GetIDsOfNames reads the names and keeps none, so a constant needs no BSTR.
  LPOLESTR member = const_cast<LPOLESTR>(tarvolin::kGetPropertyMember);
  DISPID id;
  if (component->GetIDsOfNames(IID_NULL, &member, 1, LOCALE_USER_DEFAULT, &id) != S_OK) {
    return false;
  }
  VARIANT args[2];
  args[0].vt = VT_BSTR;  // DISPPARAMS hold the parameters last first
  args[0].bstrVal = name;
  args[1].vt = VT_I4;
  args[1].lVal = static_cast<LONG>(processId);
  DISPPARAMS params{args, nullptr, 2, 0};
  // The answer may still hold the SubID from an earlier question, which Invoke would overwrite
  // without freeing.
  VariantClear(answer);
  return component->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, answer,
                           nullptr, nullptr) == S_OK;
}

bool IsDecidingSubId(const VARIANT& subId) {
  constexpr UINT kBytes = sizeof(lookup_test::kDecidingSubId) - sizeof(OLECHAR);
  return subId.vt == VT_BSTR && SysStringByteLen(subId.bstrVal) == kBytes &&
         std::memcmp(subId.bstrVal, lookup_test::kDecidingSubId, kBytes) == 0;
}

// Only VT_EMPTY and null object pointers bring in the default; VT_NULL, for example, counts as an
// answer.
bool IsUsable(const VARIANT& answer) {
  switch (answer.vt) {
    case VT_EMPTY:
      return false;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return answer.punkVal != nullptr;
    default:
      return true;
  }
}

}  // namespace

VARIANT LookUp(const char* name, const VARIANT& defaultValue) {
  VARIANT answer;
  answer.vt = VT_EMPTY;
  const DWORD processId = GetCurrentProcessId();
  CLSID clsid;
  IDispatch* component = nullptr;
  if (CLSIDFromProgID(tarvolin::kSharePropsProgId, &clsid) == S_OK &&
      CoCreateInstance(clsid, nullptr, kAnyServer, IID_IDispatch,
                       reinterpret_cast<void**>(&component)) == S_OK) {
    bool asked = true;
    if (lstrcmpA(name, "LogStatus") == 0) {
      BSTR subIdName = SysAllocString(WIDE("SubID"));
      asked = Ask(component, processId, subIdName, &answer);
      SysFreeString(subIdName);
      if (asked && IsDecidingSubId(answer)) {
        component->Release();
        VariantClear(&answer);
        answer.vt = VT_I4;
        answer.lVal = 1;
        return answer;
      }
    }
    if (asked) {
      BSTR wideName = Widen(name);
      asked = Ask(component, processId, wideName, &answer);
      SysFreeString(wideName);
    }
    component->Release();
    if (asked && IsUsable(answer)) {
      return answer;
    }
  }
  VariantClear(&answer);
  const HRESULT copied = VariantCopy(&answer, const_cast<VARIANT*>(&defaultValue));
  if (FAILED(copied)) {
    answer.vt = VT_ERROR;
    answer.scode = copied;
  }
  return answer;
}

}  // namespace bare
