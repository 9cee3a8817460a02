/*
 * Each public reader first takes a plain copy of the argument through ReadPlain, then checks its
 * type, and writes the caller's output only once the value is accepted. Every failure on the way,
 * whatever its cause, leaves through Refuse, so the client gets one error code and the index of
 * the argument.
 */
#include "dispatch_arguments.h"

namespace share_props {
namespace {

// The whole VARTYPE is compared, flags included, so an array such as VT_ARRAY | VT_I4 (0x2003)
// matches no case and is refused.
bool IsStorableType(VARTYPE type) noexcept {
  switch (type) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_DECIMAL:
    case VT_BOOL:
    case VT_ERROR:
    case VT_BSTR:
      return true;
    default:
      return false;
  }
}

}  // namespace

HRESULT ArgumentReader::ReadProcessId(UINT position, DWORD* processId) const {
  ScopedVariant plain;
  if (FAILED(ReadPlain(position, &plain))) {
    return Refuse(position);
  }
  const VARIANT& value = plain.Get();
  // Signed types meet here to be widened before the cast at the end: a VT_I2 of -4 becomes the
  // LONG -4 and then 0xFFFFFFFC.
  LONG signedValue = 0;
  switch (value.vt) {
    case VT_I1:
      signedValue = value.cVal;
      break;
    case VT_I2:
      signedValue = value.iVal;
      break;
    case VT_I4:
      signedValue = value.lVal;
      break;
    case VT_INT:
      signedValue = value.intVal;
      break;
    case VT_UI1:
      *processId = value.bVal;
      return S_OK;
    case VT_UI2:
      *processId = value.uiVal;
      return S_OK;
    case VT_UI4:
      *processId = value.ulVal;
      return S_OK;
    case VT_UINT:
      *processId = value.uintVal;
      return S_OK;
    default:
      return Refuse(position);
  }
  *processId = static_cast<DWORD>(signedValue);
  return S_OK;
}

HRESULT ArgumentReader::ReadName(UINT position, std::wstring* name) const {
  ScopedVariant plain;
  // The order matters: bstrVal may be read only after the type is known to be VT_BSTR.
  // SysStringLen gives 0 for a null string too, so one test covers null and empty.
  if (FAILED(ReadPlain(position, &plain)) || plain.Type() != VT_BSTR ||
      SysStringLen(plain.Get().bstrVal) == 0) {
    return Refuse(position);
  }
  const BSTR text = plain.Get().bstrVal;
  name->assign(text, SysStringLen(text));
  return S_OK;
}

HRESULT ArgumentReader::ReadStorableValue(UINT position, ScopedVariant* value) const {
  ScopedVariant plain;
  if (FAILED(ReadPlain(position, &plain)) || !IsStorableType(plain.Type())) {
    return Refuse(position);
  }
  *value = std::move(plain);
  return S_OK;
}

HRESULT ArgumentReader::ReadPlain(UINT position, ScopedVariant* plain) const {
  const VARIANTARG& argument = params_.rgvarg[IndexOf(position)];
  // Checked before the copy, which would have to read through this pointer.
  if ((argument.vt & VT_BYREF) != 0 && argument.byref == nullptr) {
    return E_POINTER;
  }
  // VariantCopyInd follows VT_BYREF (also VT_BYREF | VT_VARIANT, one level) and refuses
  // types it doesn't know.
  // The header's prototype lacks const; the source is only read.
  return VariantCopyInd(plain->Receive(), const_cast<VARIANTARG*>(&argument));
}

// Reports the index in rgvarg, not the position: with three arguments, position 0 is reported as
// 2.
HRESULT ArgumentReader::Refuse(UINT position) const noexcept {
  if (argumentError_ != nullptr) {
    *argumentError_ = IndexOf(position);
  }
  return DISP_E_TYPEMISMATCH;
}

}  // namespace share_props
