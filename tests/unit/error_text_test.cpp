// How a platform error is shown: eight hex digits, its name where one is known, and the
// platform's text where it has one. Natively the stand-in has no text; under Wine the
// platform's own tables answer.
#include "error_text/error_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using tarvolin::ErrorHex;
using tarvolin::ErrorName;
using tarvolin::ErrorText;
using tarvolin::FillInserts;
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

// The platform's texts hold placeholders (Wine's "Bad EXE format for %1.", Windows' "%1 is not
// a valid Win32 application."): each is filled where its value is known, and goes where not.
TEST(ErrorText, InsertsAreFilledInOrderOrRemovedWithTheirBlank) {
  struct Case {
    const char* text;
    std::vector<std::string> inserts;
    const char* filled;
  } cases[] = {
      {"Bad EXE format for %1", {"C:\\x\\Tarvolin.DLL"}, "Bad EXE format for C:\\x\\Tarvolin.DLL"},
      {"Bad EXE format for %1", {}, "Bad EXE format for"},
      {"%1 is not a valid Win32 application", {}, "is not a valid Win32 application"},
      {"%1 is not a valid Win32 application", {"a.dll"}, "a.dll is not a valid Win32 application"},
      {"copy %2 to %1", {"to.txt", "from.txt"}, "copy from.txt to to.txt"},
      {"copy %1 to %2 now", {"a"}, "copy a to now"},
      {"the %1!s! file", {"named"}, "the named file"},
      {"the %1!s! file", {}, "the file"},
      {"insert %10 of ten",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"},
       "insert ten of ten"},
      {"100% sure, %0 and %% stay", {"x"}, "100% sure, %0 and %% stay"},
      {"ends in %", {}, "ends in %"},
      {"", {"x"}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FillInserts(c.text, c.inserts), c.filled) << c.text;
  }
}

#ifdef _WIN32
// ERROR_BAD_EXE_FORMAT's text names the file: given it, the text holds it, and never the bare
// placeholder.
TEST(ErrorText, ThePlatformsPlaceholdersAreFilledOrGone) {
  const std::uint32_t badFormat = 0x800700C1u;
  const std::string bare = PlatformText(badFormat);
  ASSERT_FALSE(bare.empty());
  EXPECT_EQ(bare.find('%'), std::string::npos) << bare;
  const std::string named = PlatformText(badFormat, {"Z:\\nowhere\\Tarvolin.DLL"});
  EXPECT_NE(named.find("Z:\\nowhere\\Tarvolin.DLL"), std::string::npos) << named;
  EXPECT_EQ(named.find('%'), std::string::npos) << named;
  EXPECT_EQ(ErrorText(badFormat).find('%'), std::string::npos) << ErrorText(badFormat);
}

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
