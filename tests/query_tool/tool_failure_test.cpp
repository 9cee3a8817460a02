// What the tool says when it can't explain a lookup at all: the reason, the plain line, and
// the JSON document a script gets instead, for each cause. The DLL's processor comes from its
// PE header, read here from images written as the loader meets them.
#include "tools/query/tool_failure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/json_reader.h"
#include "tests/support/pe_image.h"
#include "tools/query/pe_machine.h"

namespace tarvolin::query {
namespace {

// HRESULTs that wrap Win32 error codes: 0x8007 in the high half marks the Win32 facility, and the
// low half is the code, so 0xC1 is 193, ERROR_BAD_EXE_FORMAT, and 0x7E is 126,
// ERROR_MOD_NOT_FOUND.
constexpr std::uint32_t kBadExeFormat = 0x800700C1;
constexpr std::uint32_t kModNotFound = 0x8007007E;

TEST(PeMachine, ReadsTheMachineOfEachArchitecturesImage) {
  for (const std::uint16_t machine : {kMachineX86, kMachineX64, kMachineArm64}) {
    const std::vector<unsigned char> image = pe_image::MinimalDll(machine);
    EXPECT_EQ(PeMachine(image.data(), image.size()), machine) << MachineKey(machine);
  }
}

// PeMachine answers 0 for bytes it can't read a machine from. Each case spoils one thing in an
// image that is otherwise good, so a single missing check shows up.
TEST(PeMachine, NoMachineWhereTheBytesAreNoPeImage) {
  std::vector<unsigned char> image = pe_image::MinimalDll(kMachineX64);
  // The first 0x40 bytes are the whole DOS header, e_lfanew included, so the offset can be read
  // but the signature it points to lies just past the end.
  EXPECT_EQ(PeMachine(image.data(), 0x40), 0) << "the header cut off before its signature";
  // Two bytes have room for "MZ" but not for e_lfanew, so the size has to be checked before the
  // offset is read.
  EXPECT_EQ(PeMachine(image.data(), 2), 0);
  // The text is as long as the good image, so it is refused for its content and not for its size.
  std::vector<unsigned char> text(image.size(), 'x');
  EXPECT_EQ(PeMachine(text.data(), text.size()), 0) << "no MZ";
  std::vector<unsigned char> farOff = image;
  // e_lfanew is a little-endian 32-bit value at 0x3C, so 0x3F is its top byte: 0x00000040 becomes
  // 0x7F000040. The offset has to be held against the size before anything is read there.
  farOff[0x3F] = 0x7F;  // e_lfanew far past the end
  EXPECT_EQ(PeMachine(farOff.data(), farOff.size()), 0);
  std::vector<unsigned char> unsigned_ = image;
  unsigned_[0x41] = 'X';  // "PX\0\0"
  EXPECT_EQ(PeMachine(unsigned_.data(), unsigned_.size()), 0);
}

TEST(PeMachine, WordsKeysAndDists) {
  // The last row is a processor without a dist: its words and key fall back to the number in hex,
  // and its dist is an empty string, not null, which EXPECT_STREQ tells apart.
  struct Case {
    std::uint16_t machine;
    const char* words;
    const char* key;
    const char* dist;
    bool tool;
  } cases[] = {
      {kMachineX86, "32-bit x86", "x86", "win32", true},
      {kMachineX64, "64-bit x64", "x64", "win64", true},
      {kMachineArm64, "64-bit ARM64", "arm64", "winarm64", true},
      {0x01C4, "machine 0x01C4", "0x01C4", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MachineWords(c.machine), c.words);
    EXPECT_EQ(MachineKey(c.machine), c.key);
    EXPECT_STREQ(DistFor(c.machine), c.dist);
    EXPECT_EQ(DistHasQueryTool(c.machine), c.tool);
  }
}

// In the rows below, named is true when the path came from --dll and false for the DLL beside the
// tool. A machine of 0 stands for a file that gave none, whether absent, unreadable or not a PE
// file.
DllFacts Dll(const char* path, bool named, bool exists, std::uint16_t machine) {
  DllFacts facts;
  facts.path = path;
  facts.named = named;
  facts.exists = exists;
  facts.machine = machine;
  return facts;
}

TEST(ToolFailure, EachLoadFailureEndsInItsPlainLine) {
  const char* beside = "C:\\dist\\bin\\Tarvolin.DLL";
  // The result picks the group of advice and the facts pick the line. For kBadExeFormat, a machine
  // of 0 means no DLL at all, another processor leads to that processor's dist, and the tool's own
  // processor means a damaged file. For kModNotFound, exists decides between an absent file and an
  // absent import.
  struct Row {
    const char* cause;
    DllFacts dll;
    // The processor the tool itself runs as. It names the dist to take the DLL from again, as in
    // the odd.dll row, where the DLL's own processor has none.
    std::uint16_t tool;
    std::uint32_t result;
    const char* advice;
  } rows[] = {
      {"the win32 DLL, the 64-bit tool", Dll(beside, false, true, kMachineX86), kMachineX64,
       kBadExeFormat,
       "Tarvolin.DLL here is a 32-bit x86 DLL and this tool is 64-bit x64: use the win32 dist's "
       "tarvolin-query"},
      {"the win64 DLL, the 32-bit tool", Dll(beside, false, true, kMachineX64), kMachineX86,
       kBadExeFormat,
       "Tarvolin.DLL here is a 64-bit x64 DLL and this tool is 32-bit x86: use the win64 dist's "
       "tarvolin-query"},
      {"the ARM64 DLL", Dll("D:\\arm\\Tarvolin.DLL", true, true, kMachineArm64), kMachineX64,
       kBadExeFormat,
       "Tarvolin.DLL here is a 64-bit ARM64 DLL and this tool is 64-bit x64: use the winarm64 "
       "dist's tarvolin-query"},
      {"a processor without a dist", Dll("D:\\x\\odd.dll", true, true, 0x01C4), kMachineX86,
       kBadExeFormat,
       "odd.dll here is a machine 0x01C4 DLL and this tool is 32-bit x86: no dist is built for "
       "that processor; take Tarvolin.DLL again from the win32 dist"},
      {"not a PE file", Dll("D:\\x\\notes.txt", true, true, 0), kMachineX64, kBadExeFormat,
       "notes.txt here is not a Windows DLL: give --dll the win64 dist's Tarvolin.DLL"},
      {"a damaged DLL of this tool's processor", Dll(beside, false, true, kMachineX64), kMachineX64,
       kBadExeFormat,
       "Tarvolin.DLL here is a 64-bit x64 DLL like this tool, but Windows can't load it: it is "
       "damaged; take Tarvolin.DLL again from the win64 dist"},
      {"none beside the tool", Dll(beside, false, false, 0), kMachineX64, kModNotFound,
       "there is no Tarvolin.DLL beside tarvolin-query: put the win64 dist's Tarvolin.DLL "
       "there, or give its path with --dll"},
      {"none where --dll says", Dll("D:\\typo\\Tarvolin.DLL", true, false, 0), kMachineX86,
       kModNotFound,
       "there is no file at D:\\typo\\Tarvolin.DLL: give --dll the path of Tarvolin.DLL"},
      {"an import missing", Dll(beside, false, true, kMachineX64), kMachineX64, kModNotFound,
       "a DLL that Tarvolin.DLL imports is missing: take Tarvolin.DLL again from the win64 "
       "dist"},
      {"not readable", Dll(beside, false, true, 0), kMachineX64, 0x80070005,
       "this user may not read C:\\dist\\bin\\Tarvolin.DLL: it needs read and execute rights to "
       "it"},
      {"refused to start", Dll(beside, false, true, kMachineX64), kMachineX64, 0x8007045A,
       "Tarvolin.DLL refused to start in this process: take Tarvolin.DLL again from the win64 "
       "dist"},
      {"anything else", Dll(beside, false, true, kMachineX64), kMachineX64, 0x80070008,
       "Windows could not load Tarvolin.DLL (0x80070008): take Tarvolin.DLL again from the "
       "win64 dist"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.cause);
    // "the text" stands in for the system's message. No expected advice contains it, so the advice
    // has to come from the facts and the code alone.
    const ToolFailure failure = LoadFailure(row.dll, row.tool, row.result, "the text");
    EXPECT_EQ(failure.exitCode, 3);
    EXPECT_EQ(failure.advice, row.advice);
  }
}

TEST(ToolFailure, TheTextIsTheReasonThenThePlainLine) {
  const ToolFailure load =
      LoadFailure(Dll("Z:\\b\\Tarvolin.DLL", true, true, kMachineX86), kMachineX64, kBadExeFormat,
                  "Bad EXE format for Z:\\b\\Tarvolin.DLL");
  // The reason carries the path, the code in hex, its name and then the message in brackets; the
  // advice follows on a line of its own after "fix: ".
  EXPECT_EQ(FormatFailureText(load),
            "tarvolin-query: cannot load Z:\\b\\Tarvolin.DLL: 0x800700C1 ERROR_BAD_EXE_FORMAT (Bad "
            "EXE format for Z:\\b\\Tarvolin.DLL)\n"
            "fix: Tarvolin.DLL here is a 32-bit x86 DLL and this tool is 64-bit x64: use the win32 "
            "dist's tarvolin-query\n");
  EXPECT_EQ(FormatFailureText(UsageFailure("unknown option --bogus")),
            "tarvolin-query: unknown option --bogus\n"
            "fix: run tarvolin-query --help for its options\n");
  // The machine passed here is the tool's, so x86 leads to the win32 dist whatever other.dll was
  // built for.
  EXPECT_EQ(FormatFailureText(NoExportFailure("Z:\\b\\other.dll", kMachineX86)),
            "tarvolin-query: Z:\\b\\other.dll has no GetConnectionProperty export\n"
            "fix: other.dll here is not the library hosts load (it has no "
            "GetConnectionProperty): give --dll the win32 dist's Tarvolin.DLL\n");
  // With an empty message the reason ends at the error's name, without empty brackets.
  EXPECT_EQ(FormatFailureText(NoComFailure(0x8007000E, "")),
            "tarvolin-query: COM initialisation failed: 0x8007000E E_OUTOFMEMORY\n"
            "fix: COM did not start in this tool's process (E_OUTOFMEMORY): the platform's COM "
            "runtime is not usable here, for any host\n");
}

// A member that is absent or no string gives a text such as "(no string dll)", so the comparison
// fails with a readable message and no null pointer is followed.
std::string TextMember(const json_reader::Value& object, const char* key) {
  const json_reader::Value* member = object.Member(key);
  return member != nullptr && member->IsString() ? member->text
                                                 : "(no string " + std::string(key) + ")";
}

// Every failure is one JSON document that a script reads: its kind, its exit code, the reason
// and the advice as in the text, and its facts.
TEST(ToolFailure, JsonIsOneDocumentWithTheAdviceOnEveryExitCode) {
  // The quote in '1"2' and the backslashes in the paths have to be escaped in the JSON; left raw,
  // they would break the document or change the text read back.
  const ToolFailure failures[] = {
      UsageFailure("--default-int takes a 32-bit integer, not '1\"2'"),
      LoadFailure(Dll("Z:\\b\\Tarvolin.DLL", true, true, kMachineX86), kMachineX64, kBadExeFormat,
                  "Bad EXE format for Z:\\b\\Tarvolin.DLL"),
      NoExportFailure("Z:\\b\\other.dll", kMachineX64),
      NoComFailure(0x8007000E, ""),
  };
  // Matched to failures by index, so both lists have to keep the same order and length. The exit
  // codes are strings because the reader keeps a number as its text.
  const struct {
    const char* key;
    const char* exitCode;
  } expected[] = {{"usage", "2"}, {"dll-not-loaded", "3"}, {"no-export", "4"}, {"no-com", "5"}};
  for (std::size_t i = 0; i < std::size(failures); ++i) {
    const ToolFailure& failure = failures[i];
    SCOPED_TRACE(failure.key);
    const std::string json = FormatFailureJson(failure);
    ASSERT_EQ(json.back(), '\n');
    const json_reader::Document document = json_reader::Parse(json);
    // An ASSERT, because the checks after it read the root, which means nothing if the parse
    // failed.
    ASSERT_TRUE(document.ok) << document.error << "\n" << json;
    EXPECT_EQ(TextMember(document.root, "failure"), expected[i].key);
    const json_reader::Value* exitCode = document.root.Member("exitCode");
    ASSERT_NE(exitCode, nullptr);
    EXPECT_EQ(exitCode->text, expected[i].exitCode);
    EXPECT_EQ(TextMember(document.root, "reason"), failure.reason);
    EXPECT_EQ(TextMember(document.root, "advice"), failure.advice);
  }
  // Index 1 is the load failure, whose document also carries the facts about the DLL and the tool.
  const json_reader::Document load = json_reader::Parse(FormatFailureJson(failures[1]));
  EXPECT_EQ(TextMember(load.root, "dll"), "Z:\\b\\Tarvolin.DLL");
  EXPECT_EQ(TextMember(load.root, "hresult"), "0x800700C1");
  EXPECT_EQ(TextMember(load.root, "hresultName"), "ERROR_BAD_EXE_FORMAT");
  EXPECT_EQ(TextMember(load.root, "message"), "Bad EXE format for Z:\\b\\Tarvolin.DLL");
  EXPECT_EQ(TextMember(load.root, "dllMachine"), "x86");
  EXPECT_EQ(TextMember(load.root, "toolMachine"), "x64");
  ASSERT_NE(load.root.Member("dllExists"), nullptr);
  EXPECT_EQ(load.root.Member("dllExists")->kind, json_reader::Value::Kind::kTrue);
}

// The reader the JSON is held to takes one document and nothing else.
TEST(JsonReader, TakesOneDocumentAndRefusesTheRest) {
  const json_reader::Document good =
      json_reader::Parse(" {\"a\":[1,-2.5e3,true,false,null],\"b\":\"x\\\"\\\\\\u00e9\\n\"}\n");
  ASSERT_TRUE(good.ok) << good.error;
  EXPECT_EQ(TextMember(good.root, "b"), "x\"\\\xC3\xA9\n");
  ASSERT_NE(good.root.Member("a"), nullptr);
  EXPECT_EQ(good.root.Member("a")->elements.size(), 5u);
  // A number keeps the spelling it had in the document: "-2.5e3", not -2500.
  EXPECT_EQ(good.root.Member("a")->elements[1].text, "-2.5e3");
  // Among these are a second document after the first, a trailing comma, a repeated key, a leading
  // zero and a raw control character inside a string; a lenient reader would let faulty output
  // pass the tests above.
  for (const char* bad : {"", "{}{}", "{\"a\":1,}", "{\"a\" 1}", "[1 2]", "{\"a\":\"open}",
                          "{\"a\":1,\"a\":2}", "tru", "{\"a\":01}", "{\"a\":\"\x01\"}"}) {
    EXPECT_FALSE(json_reader::Parse(bad).ok) << bad;
  }
}

}  // namespace
}  // namespace tarvolin::query
