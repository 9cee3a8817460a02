// ArgumentReader: reads the positional arguments of one IDispatch::Invoke call the way
// automation clients pass them, by value or by reference (VBScript passes variables as
// VT_BYREF | VT_VARIANT). A refused argument answers DISP_E_TYPEMISMATCH and records its
// index in rgvarg through puArgErr, when the caller gave one.
#pragma once

#include <string>
#include <utility>

#include "scoped_variant.h"

namespace share_props {

class ArgumentReader {
 public:
  // params must hold exactly the member's parameter count; the caller checked it.
  ArgumentReader(const DISPPARAMS& params, UINT* argumentError) noexcept
      : params_(params), argumentError_(argumentError) {}

  // A process ID: any integer type of 32 bits or fewer (VT_I1 to VT_UI4, VT_INT, VT_UINT).
  // Signed values are sign-extended, so VT_I4 -4 and VT_UI4 0xFFFFFFFC name one process.
  // Wider integers, floating point and strings are refused rather than guessed at.
  HRESULT ReadProcessId(UINT position, DWORD* processId) const;

  // A property name: a VT_BSTR of at least one character; embedded NULs are part of it. A
  // null string is refused, and so is an empty one, because marshalling may turn a null
  // string into an empty one (Wine's does) and both must be answered alike.
  HRESULT ReadName(UINT position, std::wstring* name) const;

  // A value the store can keep: empty, null, numbers, dates, currency, decimals, booleans,
  // error codes and strings. Objects (VT_DISPATCH, VT_UNKNOWN, VT_RECORD) and arrays are
  // refused: holding a client's object would keep it, and its process, alive for others.
  HRESULT ReadStorableValue(UINT position, ScopedVariant* value) const;

 private:
  // position counts parameters in the member's own order; rgvarg holds them in reverse.
  UINT IndexOf(UINT position) const noexcept { return params_.cArgs - 1 - position; }
  // A by-value copy of the argument, with one level of reference followed.
  HRESULT ReadPlain(UINT position, ScopedVariant* plain) const;
  HRESULT Refuse(UINT position) const noexcept;

  const DISPPARAMS& params_;
  UINT* argumentError_;
};

}  // namespace share_props
