// The names under which clients find the ShareProps server, and the numbers of its members.
// Shared with the server's tests so both sides agree on them.
#pragma once

#include <windows.h>

#include "lookup/share_props_names.h"

namespace share_props {

// {0EA0CDBC-4F2F-460A-B286-988AF1EB6DDC}: fixed for good; clients reach it through the ProgID.
inline constexpr CLSID kClassId = {
    0x0ea0cdbc, 0x4f2f, 0x460a, {0xb2, 0x86, 0x98, 0x8a, 0xf1, 0xeb, 0x6d, 0xdc}};
inline constexpr wchar_t kClassIdText[] = L"{0EA0CDBC-4F2F-460A-B286-988AF1EB6DDC}";
// The ProgID the library asks for: the server registers under the very name.
inline constexpr const wchar_t* kProgId = tarvolin::kSharePropsProgId;
inline constexpr wchar_t kDescription[] = L"Vornalix ShareProps property store";
inline constexpr wchar_t kExecutableName[] = L"ShareProps.exe";

// DISPIDs of the members. Zero (DISPID_VALUE) is left unused on purpose: the object has no
// default member.
inline constexpr DISPID kGetPropertyId = 1;
inline constexpr DISPID kSetPropertyId = 2;
inline constexpr DISPID kClearPropertiesId = 3;

}  // namespace share_props
