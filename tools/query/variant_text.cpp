/*
 * Describes a VARIANT as one line of UTF-8 text, its type and then its value. DescribeVariant
 * sends arrays to DescribeArray, which gives their shape only, and strings through ToUtf8 and then
 * Quote. It only reads the VARIANT, and the text it returns holds no reference to it, so the
 * caller can clear the value afterwards. The tool compares answers in this form, so whatever the
 * text leaves out, such as which object a VT_DISPATCH holds, plays no part in the comparison.
 */
#include "tools/query/variant_text.h"

#include <cstdio>

#include "error_text/error_text.h"

namespace tarvolin::query {
namespace {

// Writes one to four bytes by the size of the code: U+20AC takes the three-byte branch and gives
// E2 82 AC. Surrogates aren't checked for here; ToUtf8 has replaced them before it calls.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Quoted, with quotes, backslashes and control characters escaped, so that one answer
// is always one line.
std::string Quote(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters,
    // so the test uses the unsigned value.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// The name of a type without VT_ARRAY, for the element type of an array.
std::string TypeName(VARTYPE type) {
  switch (type) {
    case VT_I2:
      return "VT_I2";
    case VT_I4:
      return "VT_I4";
    case VT_UI1:
      return "VT_UI1";
    case VT_R4:
      return "VT_R4";
    case VT_R8:
      return "VT_R8";
    case VT_BOOL:
      return "VT_BOOL";
    case VT_BSTR:
      return "VT_BSTR";
    case VT_ERROR:
      return "VT_ERROR";
    case VT_DISPATCH:
      return "VT_DISPATCH";
    case VT_UNKNOWN:
      return "VT_UNKNOWN";
    case VT_VARIANT:
      return "VT_VARIANT";
    default:
      return "VT " + std::to_string(type);
  }
}

// An array by its element type and shape, e.g. VT_ARRAY|VT_DISPATCH (2 elements); the
// elements themselves aren't shown.
std::string DescribeArray(const VARIANT& value) {
  // Clearing the array bit leaves the element type: 0x2009 becomes 9, VT_DISPATCH.
  const std::string type = "VT_ARRAY|" + TypeName(static_cast<VARTYPE>(value.vt & ~VT_ARRAY));
  SAFEARRAY* array = value.parray;
  if (array == nullptr) {
    return type + " (null)";
  }
  const UINT dimensions = SafeArrayGetDim(array);
  if (dimensions != 1) {
    return type + " (" + std::to_string(dimensions) + " dimensions)";
  }
  LONG lower = 0;
  LONG upper = 0;
  if (FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
      FAILED(SafeArrayGetUBound(array, 1, &upper))) {
    return type + " (bounds unknown)";
  }
  // Both bounds are inclusive, hence the + 1: bounds 0 and 1 give 2 elements, and an empty array,
  // with its upper bound one below the lower, gives 0. The wider type keeps the subtraction from
  // overflowing a LONG.
  const long long count = static_cast<long long>(upper) - lower + 1;
  std::string shown = type + " (" + std::to_string(count) + (count == 1 ? " element" : " elements");
  // A lower bound other than 0 is part of the shape, so bounds 1 to 3 read "3 elements from 1".
  if (lower != 0) {
    shown += " from " + std::to_string(lower);
  }
  return shown + ")";
}

}  // namespace

std::string ToUtf8(BSTR text) {
  std::string out;
  // The length comes from the BSTR itself, not from a terminator, so embedded null characters are
  // kept; for a null BSTR it is 0.
  const UINT length = SysStringLen(text);
  for (UINT i = 0; i < length; ++i) {
    char32_t code = static_cast<char16_t>(text[i]);
    // The index is checked before the next unit is read, so a high surrogate at the very end
    // counts as unpaired.
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < length &&
        static_cast<char16_t>(text[i + 1]) >= 0xDC00 &&
        static_cast<char16_t>(text[i + 1]) <= 0xDFFF) {
      // Joins the pair and steps past its second half: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // U+1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char16_t>(text[++i]) - 0xDC00);
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    AppendUtf8(out, code);
  }
  return out;
}

std::string DescribeVariant(const VARIANT& value) {
  // An array held by reference isn't described as an array, since parray isn't the member that
  // holds it. It falls to the default case below, as do all other by-reference values.
  if ((value.vt & (VT_ARRAY | VT_BYREF)) == VT_ARRAY) {
    return DescribeArray(value);
  }
  switch (value.vt) {
    case VT_EMPTY:
      return "VT_EMPTY";
    case VT_NULL:
      return "VT_NULL";
    case VT_I2:
      return "VT_I2 " + std::to_string(value.iVal);
    case VT_I4:
      return "VT_I4 " + std::to_string(value.lVal);
    case VT_UI1:
      return "VT_UI1 " + std::to_string(value.bVal);
    case VT_R4:
      return "VT_R4 " + std::to_string(value.fltVal);
    case VT_R8:
      return "VT_R8 " + std::to_string(value.dblVal);
    case VT_BOOL:
      // VARIANT_TRUE is -1, not 1, so any nonzero value counts as true.
      return value.boolVal ? "VT_BOOL true" : "VT_BOOL false";
    case VT_BSTR:
      // A null BSTR is shown apart from an empty one, which reads VT_BSTR "".
      return value.bstrVal ? "VT_BSTR " + Quote(ToUtf8(value.bstrVal)) : "VT_BSTR (null)";
    case VT_ERROR:
      return "VT_ERROR " + ErrorHex(static_cast<std::uint32_t>(value.scode));
    case VT_DISPATCH:
      return value.pdispVal ? "VT_DISPATCH (object)" : "VT_DISPATCH (null)";
    case VT_UNKNOWN:
      return value.punkVal ? "VT_UNKNOWN (object)" : "VT_UNKNOWN (null)";
    default:
      return "VT " + std::to_string(value.vt) + " (not shown)";
  }
}

}  // namespace tarvolin::query
