// How our programs show a platform error: the code as eight hex digits, its symbolic name where
// we know it, and the platform's own text where it has one, e.g.
//   0x80070005 E_ACCESSDENIED (Access is denied)
// The query tool, the demo, the reference server and the tests all show errors this way. Codes
// are HRESULTs; a Win32 error code (GetLastError, LSTATUS) goes through HRESULT_FROM_WIN32
// first, so that one number never means two things.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvolin {

std::string ErrorText(std::uint32_t code);

// The same with text of the caller's own in place of the platform's (none when empty).
std::string ErrorText(std::uint32_t code, const std::string& text);

// The parts, for callers that show them apart (the query tool's JSON).
std::string ErrorHex(std::uint32_t code);  // "0x80070005"
// "E_ACCESSDENIED", or "" for a code we have no name for. S_OK has none: it is never shown as
// an error.
const char* ErrorName(std::uint32_t code);
// The platform's text, on one line, in UTF-8, without its closing full stop; "" when it has
// none (Wine has none for most COM results; natively the stand-in has no messages at all).
// Its inserts (%1, %2, ...) are filled from inserts, in order, and those without a value are
// removed: the platform's text never shows a placeholder.
std::string PlatformText(std::uint32_t code, const std::vector<std::string>& inserts = {});

// The filling itself, for text as FormatMessage leaves it with FORMAT_MESSAGE_IGNORE_INSERTS:
// each %N (with or without a !printf format! after it) becomes inserts[N-1]; an insert without
// a value goes, with one blank beside it. Other % sequences stay as they are.
std::string FillInserts(const std::string& text, const std::vector<std::string>& inserts);

}  // namespace tarvolin
