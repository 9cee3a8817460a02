// OLE Automation values. The stand-in knows the tags the library and its tests meet; any other
// tag is refused the way the platform refuses a tag it doesn't support.
#include "bstr_allocation.h"
#include "thread_faults.h"

namespace {

enum class Content { kPlain, kString, kInterface, kArray, kUnsupported };

Content ContentOf(VARTYPE tag) {
  // A reference is copied as the pointer it is; what it points at stays the owner's.
  if ((tag & VT_BYREF) != 0) {
    return ContentOf(static_cast<VARTYPE>(tag & ~VT_BYREF)) == Content::kUnsupported
               ? Content::kUnsupported
               : Content::kPlain;
  }
  // An array of any type the stand-in's arrays hold (neither VT_EMPTY nor VT_NULL).
  if ((tag & VT_ARRAY) != 0) {
    const auto element = static_cast<VARTYPE>(tag & ~VT_ARRAY);
    return element == VT_EMPTY || element == VT_NULL || ContentOf(element) == Content::kUnsupported
               ? Content::kUnsupported
               : Content::kArray;
  }
  switch (tag) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_ERROR:
    case VT_BOOL:
    case VT_CY:
    case VT_DATE:
    case VT_DECIMAL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
      return Content::kPlain;
    case VT_BSTR:
      return Content::kString;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return Content::kInterface;
    default:
      return Content::kUnsupported;
  }
}

}  // namespace

void VariantInit(VARIANT* value) { value->vt = VT_EMPTY; }

HRESULT VariantClear(VARIANT* value) {
  if (value == nullptr) {
    return E_INVALIDARG;
  }
  switch (ContentOf(value->vt)) {
    case Content::kUnsupported:
      return DISP_E_BADVARTYPE;
    case Content::kString:
      SysFreeString(value->bstrVal);
      break;
    case Content::kInterface:
      if (value->punkVal != nullptr) {
        value->punkVal->Release();
      }
      break;
    case Content::kArray: {
      // A locked array stays, for whoever locked it to destroy; the value lets go of it all
      // the same, and says so.
      const HRESULT destroyed = SafeArrayDestroy(value->parray);
      value->vt = VT_EMPTY;
      return destroyed;
    }
    case Content::kPlain:
      break;
  }
  value->vt = VT_EMPTY;
  return S_OK;
}

HRESULT VariantCopy(VARIANT* destination, const VARIANT* source) {
  if (destination == nullptr || source == nullptr) {
    return E_INVALIDARG;
  }
  HRESULT injected;
  if (standin::internal::TakeVariantCopyTicket(&injected)) {
    return injected;
  }
  const Content content = ContentOf(source->vt);
  // A refused source leaves the destination as it was.
  if (content == Content::kUnsupported) {
    return DISP_E_BADVARTYPE;
  }
  if (destination == source) {
    return S_OK;
  }
  const HRESULT cleared = VariantClear(destination);
  if (FAILED(cleared)) {
    return cleared;
  }
  if (content == Content::kString) {
    // A null string copies as an empty, non-null one, as the platform's copy does.
    const BSTR text = source->bstrVal;
    const BSTR copy = text == nullptr
                          ? standin::internal::AllocateBstrBytes(u"", 0)
                          : standin::internal::AllocateBstrBytes(text, SysStringByteLen(text));
    if (copy == nullptr) {
      return E_OUTOFMEMORY;
    }
    *destination = *source;
    destination->bstrVal = copy;
    return S_OK;
  }
  if (content == Content::kArray) {
    // A deep copy: strings copied, objects referenced once more.
    SAFEARRAY* copy = nullptr;
    if (source->parray != nullptr) {
      const HRESULT copied = SafeArrayCopy(source->parray, &copy);
      if (FAILED(copied)) {
        return copied;
      }
    }
    *destination = *source;
    destination->parray = copy;
    return S_OK;
  }
  *destination = *source;
  if (content == Content::kInterface && destination->punkVal != nullptr) {
    destination->punkVal->AddRef();
  }
  return S_OK;
}
