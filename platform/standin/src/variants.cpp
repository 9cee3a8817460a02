// OLE Automation values. The stand-in knows the tags the library and its tests meet; any other
// tag is refused the way the platform refuses a tag it doesn't support. A copy that fails
// part-way leaves in the destination what the platform's leaves there (read in Wine's oleaut32,
// records also measured under Wine 8): the source copied as it is, with a null string or array
// where the deep copy failed; for a record, whatever records.cpp says.
#include "bstr_allocation.h"
#include "records.h"
#include "thread_faults.h"

namespace {

enum class Content { kPlain, kString, kInterface, kArray, kRecord, kUnsupported };

Content ContentOf(VARTYPE tag) {
  // A reference is copied as the pointer it is; what it points at stays the owner's.
  if ((tag & VT_BYREF) != 0) {
    return ContentOf(static_cast<VARTYPE>(tag & ~VT_BYREF)) == Content::kUnsupported
               ? Content::kUnsupported
               : Content::kPlain;
  }
  // An array of any type the stand-in's arrays hold (neither VT_EMPTY, VT_NULL nor records).
  if ((tag & VT_ARRAY) != 0) {
    const auto element = static_cast<VARTYPE>(tag & ~VT_ARRAY);
    return element == VT_EMPTY || element == VT_NULL || element == VT_RECORD ||
                   ContentOf(element) == Content::kUnsupported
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
    case VT_RECORD:
      return Content::kRecord;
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
    case Content::kRecord:
      standin::internal::ClearRecord(value);
      break;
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
    *destination = *source;
    destination->bstrVal = copy;
    return copy == nullptr ? E_OUTOFMEMORY : S_OK;
  }
  if (content == Content::kArray) {
    // A deep copy: strings copied, objects referenced once more.
    SAFEARRAY* copy = nullptr;
    const HRESULT copied = source->parray == nullptr ? S_OK : SafeArrayCopy(source->parray, &copy);
    *destination = *source;
    destination->parray = copy;
    return copied;
  }
  if (content == Content::kRecord) {
    return standin::internal::CopyRecord(destination, source);
  }
  *destination = *source;
  if (content == Content::kInterface && destination->punkVal != nullptr) {
    destination->punkVal->AddRef();
  }
  return S_OK;
}
