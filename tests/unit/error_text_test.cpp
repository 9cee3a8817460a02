// How a platform error is shown: eight hex digits, its name where one is known, and the
// platform's text where it has one. Natively the stand-in has no text; under Wine the
// platform's own tables answer.
#include "error_text/error_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using tarvolin::ErrorHex;
using tarvolin::ErrorName;
using tarvolin::ErrorText;
using tarvolin::PlatformText;

TEST(ErrorText, CodesAreEightHexDigitsWithTheNameWhereOneIsKnown) {
  EXPECT_EQ(ErrorHex(0x80020009u), "0x80020009");
  EXPECT_EQ(ErrorHex(1u), "0x00000001");
  EXPECT_EQ(ErrorHex(0u), "0x00000000");
  EXPECT_EQ(ErrorHex(0xC0000005u), "0xC0000005");
  EXPECT_STREQ(ErrorName(0x80020009u), "DISP_E_EXCEPTION");
  EXPECT_STREQ(ErrorName(0x80040154u), "REGDB_E_CLASSNOTREG");
  EXPECT_STREQ(ErrorName(0x800401F3u), "CO_E_CLASSSTRING");
  EXPECT_STREQ(ErrorName(1u), "S_FALSE");
  EXPECT_STREQ(ErrorName(0u), "") << "S_OK is never shown as a result";
  EXPECT_STREQ(ErrorName(0x80041234u), "");
}

TEST(ErrorText, NameAndTextFollowTheNumberOnOneLine) {
  struct Case {
    std::uint32_t code;
    const char* text;
    const char* shown;
  } cases[] = {
      {0x80070005u, "Access is denied", "0x80070005 E_ACCESSDENIED (Access is denied)"},
      {0x80070005u, "", "0x80070005 E_ACCESSDENIED"},
      {0x80041234u, "some text", "0x80041234 (some text)"},
      {0x80041234u, "", "0x80041234"},
      {0x80070002u, "", "0x80070002 ERROR_FILE_NOT_FOUND"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorText(c.code, c.text), c.shown);
  }
}

#ifdef _WIN32
// Wine's tables hold the Win32 codes, not the HRESULTs that wrap them: these have text all the
// same.
TEST(ErrorText, ThePlatformsTextOnOneLine) {
  for (const std::uint32_t code : {0x80070005u, 0x80070002u}) {
    SCOPED_TRACE(ErrorHex(code));
    const std::string text = PlatformText(code);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), '.') << text;
    EXPECT_NE(text.back(), ' ') << text;
  }
  const std::string shown = ErrorText(0x80070005u);
  EXPECT_EQ(shown.rfind("0x80070005 E_ACCESSDENIED (", 0), 0u) << shown;
  EXPECT_EQ(shown.back(), ')') << shown;
}
#else
TEST(ErrorText, TheStandInHasNoText) {
  EXPECT_EQ(PlatformText(0x80070005u), "");
  EXPECT_EQ(ErrorText(0x80070005u), "0x80070005 E_ACCESSDENIED");
  EXPECT_EQ(ErrorText(0x80041234u), "0x80041234");
}
#endif

}  // namespace
