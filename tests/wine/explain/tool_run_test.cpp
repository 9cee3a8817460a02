// tarvolin-query.exe itself, run as a host developer runs it, for what it says when it stops:
// a bad command line, a DLL of another processor, a file that is no DLL, one that isn't
// there, one without the entry; and the JSON document a script gets on every exit code. The
// DLLs of other processors are minimal images written by this test (tests/support/pe_image.h):
// the loader refuses them as it refuses another build's Tarvolin.DLL.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform_api.h"
#include "tests/support/json_reader.h"
#include "tests/support/pe_image.h"
#include "tests/support/row_names.h"
#include "tests/wine/host/host_modules.h"

namespace {

using json_reader::Value;

// Upper bound for one run of the tool. RunTool ends a process that is still running after these 60
// seconds and leaves finished false, so a hang fails one test instead of stalling the suite.
constexpr DWORD kToolTimeoutMs = 60 * 1000;

#if defined(__x86_64__)
// The processor comes from the compiler's own macros for this test, so the expectations suit the
// tool as long as both are built for the same processor. It selects the rows of kArchitectureRows
// that apply.
constexpr std::uint16_t kThisMachine = 0x8664;
#elif defined(__aarch64__)
constexpr std::uint16_t kThisMachine = 0xAA64;
#else
constexpr std::uint16_t kThisMachine = 0x014C;
#endif

// Each wide character is cut to one byte, which keeps ASCII as it is and would mangle anything
// else. A folder name outside ASCII would therefore give paths that don't match the tool's output.
std::string Narrow(const std::wstring& text) {
  std::string out;
  for (const wchar_t c : text) {
    out.push_back(static_cast<char>(c));  // the paths here are ASCII
  }
  return out;
}

// The reverse of Narrow under the same precondition: each char is widened on its own, with no code
// page or UTF-8 decoding.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The defaults describe a run that never started: finished is false while exitCode is 0, the same
// number as a success. Tests therefore assert finished before they look at the exit code.
struct ToolRun {
  bool finished = false;
  DWORD exitCode = 0;
  std::string out;  // stdout, with CRLF as LF
  std::string err;  // stderr, the same
};

// Drops each CR wherever it stands, not just before an LF: "a\r\nb" becomes "a\nb". The tests can
// then compare whole texts and count lines by "\n" alone.
std::string WithoutCarriageReturns(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c != '\r') {
      out.push_back(c);
    }
  }
  return out;
}

// Runs on its own thread, one for each pipe. ReadFile fails once the last write handle of the pipe
// is closed and its bytes are drained, and that ends the loop; a read of zero bytes ends it too.
void ReadAll(HANDLE pipe, std::string* text) {
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    text->append(buffer, read);
  }
}

// Runs the tool with arguments, its stdout and stderr apart, to its end (bounded).
ToolRun RunTool(const std::vector<std::string>& arguments) {
  // The program and each argument are put in quotes so that spaces in a path don't split it.
  // Nothing inside is escaped, so callers must pass arguments that contain no quote.
  std::wstring line = L"\"" + host::WindowsPath(TARVOLIN_QUERY_PATH) + L"\"";
  for (const std::string& argument : arguments) {
    line += L" \"" + Wide(argument) + L"\"";
  }
  // TRUE makes both ends of each pipe inheritable, which the child needs for the write ends.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  ToolRun run;
  if (!CreatePipe(&outRead, &outWrite, &inheritable, 0) ||
      !CreatePipe(&errRead, &errWrite, &inheritable, 0)) {
    ADD_FAILURE() << "no pipes";
    return run;
  }
  // The read ends belong to this process alone. If the child inherited them, it would hold readers
  // of its own output, and closing them here would no longer break the pipe.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Without this flag CreateProcessW ignores the handles set below, and the output would go to the
  // test's own console instead of the pipes.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into its command line, hence the mutable line.data() rather than a
  // constant. The TRUE lets the child inherit the write ends.
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  // The child now has its own copies. While this process kept a write end open, ReadAll would
  // never see the end of the pipe and the joins below would hang.
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (started) {
    std::string out, err;
    // Both pipes are drained while the tool runs. A pipe holds a limited number of bytes, so a
    // tool with much to say would block on a full one and never exit if reading began after the
    // wait, or if one pipe were read to its end before the other.
    std::thread outReader(ReadAll, outRead, &out);
    std::thread errReader(ReadAll, errRead, &err);
    run.finished = WaitForSingleObject(process.hProcess, kToolTimeoutMs) == WAIT_OBJECT_0;
    if (!run.finished) {
      // Ending the process also closes its write ends, which lets the two readers finish.
      TerminateProcess(process.hProcess, 1);
    }
    // The strings belong to the reader threads until these joins return, so they are converted
    // after them.
    outReader.join();
    errReader.join();
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    run.out = WithoutCarriageReturns(out);
    run.err = WithoutCarriageReturns(err);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    ADD_FAILURE() << "tarvolin-query didn't start: " << GetLastError();
  }
  CloseHandle(outRead);
  CloseHandle(errRead);
  return run;
}

// The test's own folder in the prefix's temp folder, with a minimal DLL for each processor
// (x86\Tarvolin.DLL, x64\..., arm64\...) and notes.dll, which is text.
class Files {
 public:
  Files() {
    WCHAR temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW gives a path that ends in a backslash, so the name is appended directly. The
    // process id keeps test processes running at the same time out of each other's folder.
    root_ = Narrow(temp) + "tarvolin-query-runs-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(root_.c_str(), nullptr);
    for (const std::uint16_t machine : {0x014C, 0x8664, 0xAA64}) {
      CreateDirectoryA((root_ + "\\" + Key(machine)).c_str(), nullptr);
      const std::vector<unsigned char> image = pe_image::MinimalDll(machine);
      Write(DllFor(machine), image.data(), image.size());
    }
    // The array holds 12 bytes with its terminating null; the size passed below leaves that one
    // out, so the file gets the 11 bytes of text.
    const char notes[] = "not a DLL\r\n";
    Write(Notes(), notes, sizeof notes - 1);
  }
  ~Files() {
    // RemoveDirectoryA removes only empty folders, so the order is file, then its folder, then the
    // root after its last entry.
    for (const std::uint16_t machine : {0x014C, 0x8664, 0xAA64}) {
      DeleteFileA(DllFor(machine).c_str());
      RemoveDirectoryA((root_ + "\\" + Key(machine)).c_str());
    }
    DeleteFileA(Notes().c_str());
    RemoveDirectoryA(root_.c_str());
  }

  // The constructor, the destructor and the expected messages share this path. 0x8664 gives
  // root_\x64\Tarvolin.DLL: the file name is the same for each processor, so the folder alone
  // tells them apart.
  std::string DllFor(std::uint16_t machine) const {
    return root_ + "\\" + Key(machine) + "\\Tarvolin.DLL";
  }
  std::string Notes() const { return root_ + "\\notes.dll"; }
  // The folder "nowhere" is not created by this class, so both the file and its folder are absent.
  std::string Missing() const { return root_ + "\\nowhere\\Tarvolin.DLL"; }

 private:
  // Any value other than the first two falls through to "arm64", so a fourth processor would need
  // its own case here, or it would share that folder.
  static std::string Key(std::uint16_t machine) {
    return machine == 0x014C ? "x86" : machine == 0x8664 ? "x64" : "arm64";
  }
  static void Write(const std::string& path, const void* bytes, std::size_t size) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    // The conditions run in order, so WriteFile is reached only with an open file, and a short
    // write counts as a failure. EXPECT reports the path and lets the remaining files be written.
    EXPECT_TRUE(file != INVALID_HANDLE_VALUE &&
                WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr) &&
                written == size)
        << path;
    CloseHandle(file);
  }

  std::string root_;
};

const Files& TestFiles() {
  // Made on the first call and kept until the process exits, so the tests that use it share one
  // set of files and a run that never asks for it creates none.
  static const Files files;
  return files;
}

// The three paths come from macros set by the build. They are turned into Windows form because the
// tool receives them as arguments or prints them in its messages.
std::string ModulePath() { return Narrow(host::WindowsPath(TARVOLIN_MODULE_PATH)); }
std::string OtherModulePath() { return Narrow(host::WindowsPath(OTHER_ANSWER_MODULE_PATH)); }
std::string ScriptedServerPath() { return Narrow(host::WindowsPath(SCRIPTED_SERVER_PATH)); }

// The search resumes one character after each match, so overlapping matches count: "aa" is found
// twice in "aaa". The tests use it for paths and newlines.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// A bad command line: its reason and one line pointing at --help, nothing else.
TEST(ToolRun, AUsageErrorIsItsReasonAndOneLinePointingAtHelp) {
  struct Row {
    std::vector<std::string> arguments;
    const char* reason;
  } rows[] = {
      {{"--bogus", "Region"}, "unknown option --bogus"},
      {{"--default-int", "12x", "Region"}, "--default-int takes a 32-bit integer, not '12x'"},
      {{"A", "B"}, "give exactly one property name"},
      {{}, "give the property name"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reason);
    const ToolRun run = RunTool(row.arguments);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2u);
    // The whole of stderr is compared, not just its start, so an extra line such as a usage
    // listing fails the row.
    EXPECT_EQ(run.err, std::string("tarvolin-query: ") + row.reason +
                           "\nfix: run tarvolin-query --help for its options\n");
    EXPECT_EQ(run.out, "");
  }
}

// The DLL's processor, for each other than the tool's: what it is, and which dist to take.
struct ArchitectureRow {
  // The tool and dll fields use the same machine numbers as kThisMachine and Files::DllFor, so a
  // row can be matched to this build and to its file without conversion.
  std::uint16_t tool;
  std::uint16_t dll;
  // Held without the "fix: " prefix, because the text form prints that prefix while the JSON form
  // gives the bare sentence as "advice".
  const char* fix;
  const char* dllMachine;  // the JSON form's
};

// The six ordered pairs of two different processors among three. A build runs the two whose tool
// is its own: for x64, the x86 and ARM64 DLLs.
const ArchitectureRow kArchitectureRows[] = {
    {0x8664, 0x014C,
     "Tarvolin.DLL here is a 32-bit x86 DLL and this tool is 64-bit x64: use the win32 dist's "
     "tarvolin-query",
     "x86"},
    {0x8664, 0xAA64,
     "Tarvolin.DLL here is a 64-bit ARM64 DLL and this tool is 64-bit x64: use the winarm64 "
     "dist's tarvolin-query",
     "arm64"},
    {0x014C, 0x8664,
     "Tarvolin.DLL here is a 64-bit x64 DLL and this tool is 32-bit x86: use the win64 dist's "
     "tarvolin-query",
     "x64"},
    {0x014C, 0xAA64,
     "Tarvolin.DLL here is a 64-bit ARM64 DLL and this tool is 32-bit x86: use the winarm64 "
     "dist's tarvolin-query",
     "arm64"},
    {0xAA64, 0x8664,
     "Tarvolin.DLL here is a 64-bit x64 DLL and this tool is 64-bit ARM64: use the win64 dist's "
     "tarvolin-query",
     "x64"},
    {0xAA64, 0x014C,
     "Tarvolin.DLL here is a 32-bit x86 DLL and this tool is 64-bit ARM64: use the win32 dist's "
     "tarvolin-query",
     "x86"},
};

// Names the dist of this test's own processor, which the messages recommend when the DLL's
// processor is not the problem.
const char* ThisDist() {
  return kThisMachine == 0x014C ? "win32" : kThisMachine == 0x8664 ? "win64" : "winarm64";
}
const char* ThisMachineKey() {
  return kThisMachine == 0x014C ? "x86" : kThisMachine == 0x8664 ? "x64" : "arm64";
}

// The loader's error, with the platform's text for it, and the plain line. The platform's text
// names the file where its placeholder was: the path shows twice, and no "%" at all.
TEST(ToolRun, ADllOfAnotherProcessorNamesTheDistToTake) {
  int rows = 0;
  for (const ArchitectureRow& row : kArchitectureRows) {
    if (row.tool != kThisMachine) {
      continue;
    }
    ++rows;
    const std::string dll = TestFiles().DllFor(row.dll);
    SCOPED_TRACE(dll);
    const ToolRun run = RunTool({"--dll", dll, "--explain", "Region"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 3u);
    EXPECT_EQ(run.out, "");
    const std::string reason = "tarvolin-query: cannot load " + dll + ": 0x800700C1 ";
    // rfind with position 0 can match only at the start, so this is a prefix test that doesn't
    // search the rest. What follows the code is the platform's own text, which isn't spelled out
    // here.
    EXPECT_EQ(run.err.rfind(reason, 0), 0u) << run.err;
    const std::size_t lineEnd = run.err.find('\n');
    ASSERT_NE(lineEnd, std::string::npos) << run.err;
    const std::string first = run.err.substr(0, lineEnd);
    // One occurrence comes from the "cannot load" part and the other from the platform's text.
    EXPECT_EQ(Count(first, dll), 2u) << "the platform's text names the file: " << first;
    EXPECT_EQ(first.find('%'), std::string::npos) << first;
    // Everything after the first newline must be this one line, so nothing may follow the fix.
    EXPECT_EQ(run.err.substr(lineEnd + 1), "fix: " + std::string(row.fix) + "\n");
  }
  // Guards the skip above: if kThisMachine matched no row, the loop would run nothing and the test
  // would pass without checking anything.
  EXPECT_EQ(rows, 2) << "each lane's tool meets two other processors";
}

TEST(ToolRun, EachOtherWayTheDllFailsHasItsPlainLine) {
  const std::string dist = ThisDist();
  struct Row {
    const char* cause;
    std::string dll;
    DWORD exitCode;
    // For the two load failures this stops before the platform's text. The row without the entry
    // ends in a newline, so there it pins the whole first line.
    std::string reason;  // the first line's start
    std::string fix;
  } rows[] = {
      {"a text file", TestFiles().Notes(), 3,
       "tarvolin-query: cannot load " + TestFiles().Notes() + ": 0x800700C1 ",
       "notes.dll here is not a Windows DLL: give --dll the " + dist + " dist's Tarvolin.DLL"},
      {"no such file", TestFiles().Missing(), 3,
       "tarvolin-query: cannot load " + TestFiles().Missing() + ": 0x8007007E ",
       "there is no file at " + TestFiles().Missing() + ": give --dll the path of Tarvolin.DLL"},
      {"a DLL of this processor without the entry", TestFiles().DllFor(kThisMachine), 4,
       "tarvolin-query: " + TestFiles().DllFor(kThisMachine) +
           " has no GetConnectionProperty export\n",
       "Tarvolin.DLL here is not the library hosts load (it has no GetConnectionProperty): give "
       "--dll the " +
           dist + " dist's Tarvolin.DLL"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.cause);
    const ToolRun run = RunTool({"--dll", row.dll, "--explain", "Region"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, row.exitCode);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind(row.reason, 0), 0u) << run.err;
    // Exactly two lines, the reason and the fix. Together with the prefix and suffix checks, this
    // leaves just the platform's text free to vary.
    EXPECT_EQ(Count(run.err, "\n"), 2u) << run.err;
    EXPECT_EQ(run.err.find('%'), std::string::npos) << run.err;
    const std::string last = "\nfix: " + row.fix + "\n";
    // The sizes are unsigned, so a shorter stderr would wrap the subtraction below to a huge
    // position and make substr throw. Asserting first gives a readable failure.
    ASSERT_GE(run.err.size(), last.size()) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - last.size()), last);
  }
}

// Reports a missing key as a test failure and still returns null, so callers check before they
// dereference. Where a key is meant to be absent, the checks call the object's own Member instead.
const Value* Member(const Value& object, const char* key) {
  const Value* member = object.Member(key);
  EXPECT_NE(member, nullptr) << "no \"" << key << "\"";
  return member;
}

std::string Text(const Value& object, const char* key) {
  const Value* member = Member(object, key);
  return member != nullptr && member->IsString() ? member->text : "(not a string)";
}

// Numbers are compared by their text, so expectations are strings such as "4", and a number given
// as a JSON string is refused.
std::string Number(const Value& object, const char* key) {
  const Value* member = Member(object, key);
  return member != nullptr && member->kind == Value::Kind::kNumber ? member->text
                                                                   : "(not a number)";
}

// With --json, every exit code: one JSON document on stdout and nothing on stderr, with the
// failure, or the explanation, and the plain line as "advice".
struct JsonRow {
  const char* title;
  // A function rather than a ready list, as is advice: TestFiles() is then first called when a row
  // runs, and building the table creates no files.
  std::function<std::vector<std::string>()> arguments;
  DWORD exitCode;
  std::function<std::string()> advice;
  std::function<void(const Value&)> check;
};

// GoogleTest finds this overload by the row's type and prints the title in its messages instead of
// the bytes of the struct.
void PrintTo(const JsonRow& row, std::ostream* out) { *out << row.title; }

std::vector<JsonRow> JsonRows() {
  // Builds the check shared by the failure rows from a key and an exit code. The lambdas capture
  // by value because the rows outlive this function, and a reference to failure would dangle.
  const auto failure = [](const char* key, DWORD exitCode) {
    return [=](const Value& document) {
      EXPECT_EQ(Text(document, "failure"), key);
      EXPECT_EQ(Number(document, "exitCode"), std::to_string(exitCode));
      // A run that failed has no explanation, so "steps" must be absent altogether, not merely
      // empty.
      EXPECT_EQ(document.Member("steps"), nullptr);
    };
  };
  std::vector<JsonRow> rows = {
      {"usage: an unknown option",
       [] { return std::vector<std::string>{"--explain", "--json", "--bogus", "Region"}; }, 2,
       [] { return std::string("run tarvolin-query --help for its options"); },
       [=](const Value& document) {
         failure("usage", 2)(document);
         EXPECT_EQ(Text(document, "reason"), "unknown option --bogus");
       }},
      {"usage: json without explain", [] { return std::vector<std::string>{"--json", "Region"}; },
       2, [] { return std::string("run tarvolin-query --help for its options"); },
       [=](const Value& document) {
         failure("usage", 2)(document);
         EXPECT_EQ(Text(document, "reason"), "--json goes with --explain");
       }},
      {"no such DLL",
       [] {
         return std::vector<std::string>{"--dll", TestFiles().Missing(), "--explain", "--json",
                                         "Region"};
       },
       3,
       [] {
         return "there is no file at " + TestFiles().Missing() +
                ": give --dll the path of Tarvolin.DLL";
       },
       [=](const Value& document) {
         failure("dll-not-loaded", 3)(document);
         EXPECT_EQ(Text(document, "dll"), TestFiles().Missing());
         EXPECT_EQ(Text(document, "hresult"), "0x8007007E");
         // Inside this lambda ASSERT_NE returns from the check alone, which is enough to keep the
         // next line from dereferencing null.
         ASSERT_NE(Member(document, "dllExists"), nullptr);
         EXPECT_EQ(document.Member("dllExists")->kind, Value::Kind::kFalse);
       }},
      {"no entry",
       [] {
         return std::vector<std::string>{"--dll", TestFiles().DllFor(kThisMachine), "--explain",
                                         "--json", "Region"};
       },
       4,
       [] {
         return std::string(
                    "Tarvolin.DLL here is not the library hosts load (it has no "
                    "GetConnectionProperty): give --dll the ") +
                ThisDist() + " dist's Tarvolin.DLL";
       },
       [=](const Value& document) {
         failure("no-export", 4)(document);
         EXPECT_EQ(Text(document, "dll"), TestFiles().DllFor(kThisMachine));
       }},
      // The tool's own process: the prefix's server is the scripted one, which nobody
      // configured there, so its factory makes nothing.
      {"explained: creation failed",
       [] {
         return std::vector<std::string>{"--dll",         ModulePath(), "--explain", "--json",
                                         "--default-int", "5",          "Region"};
       },
       0,
       [] {
         return "the server registered for the class, \"" + ScriptedServerPath() +
                "\", does not make it (CLASS_E_CLASSNOTAVAILABLE): another server holds the "
                "registration; register the ShareProps server again (`ShareProps.exe "
                "/RegServer /Machine`)";
       },
       [](const Value& document) {
         // A lookup that fails at a step is still a successful explanation: the exit code is 0 and
         // there is no "failure", while "failedStep" says where it stopped.
         EXPECT_EQ(document.Member("failure"), nullptr);
         ASSERT_NE(Member(document, "steps"), nullptr);
         EXPECT_EQ(document.Member("steps")->elements.size(), 4u);
         EXPECT_EQ(Number(document, "failedStep"), "4");
         // Both answers are the default from --default-int 5: the tool's own lookup and the module
         // agree, which is why this row doesn't end with exit code 6.
         EXPECT_EQ(Text(document, "answer"), "VT_I4 5");
         EXPECT_EQ(Text(document, "moduleAnswer"), "VT_I4 5");
       }},
      {"explained: the module answered otherwise",
       [] {
         return std::vector<std::string>{"--dll", OtherModulePath(), "--explain", "--json",
                                         "Region"};
       },
       6,
       [] {
         return std::string(
             "Tarvolin.DLL answered otherwise than the lookup explained above: use the "
             "tarvolin-query of the DLL's own dist, or ask again if the properties changed "
             "meanwhile");
       },
       [](const Value& document) {
         // No default was given, yet this module answers 99. That difference makes "same" false
         // and the exit code 6.
         EXPECT_EQ(Text(document, "moduleAnswer"), "VT_I4 99");
         ASSERT_NE(Member(document, "same"), nullptr);
         EXPECT_EQ(document.Member("same")->kind, Value::Kind::kFalse);
       }},
  };
  // Adds this build's two rows to the six above, so each build runs eight.
  for (const ArchitectureRow& row : kArchitectureRows) {
    if (row.tool != kThisMachine) {
      continue;
    }
    // Copied into locals so that the closures below own their values.
    const std::uint16_t machine = row.dll;
    const std::string fix = row.fix;
    const std::string dllMachine = row.dllMachine;
    // The title has to differ between the two rows of one build. An x64 or x86 tool gets "ARM64"
    // and "the other x86 width"; an ARM64 tool gets "x64" and "x86".
    rows.push_back({row.dll == 0xAA64    ? "a DLL for ARM64"
                    : row.tool == 0xAA64 ? (row.dll == 0x8664 ? "a DLL for x64" : "a DLL for x86")
                                         : "a DLL for the other x86 width",
                    [=] {
                      return std::vector<std::string>{"--dll", TestFiles().DllFor(machine),
                                                      "--explain", "--json", "Region"};
                    },
                    3, [=] { return fix; },
                    [=](const Value& document) {
                      failure("dll-not-loaded", 3)(document);
                      EXPECT_EQ(Text(document, "hresult"), "0x800700C1");
                      EXPECT_EQ(Text(document, "hresultName"), "ERROR_BAD_EXE_FORMAT");
                      EXPECT_EQ(Text(document, "dllMachine"), dllMachine);
                      EXPECT_EQ(Text(document, "toolMachine"), ThisMachineKey());
                      const std::string message = Text(document, "message");
                      // The platform's text must have the DLL's path filled in; a leftover "%"
                      // would mean its placeholder was printed raw.
                      EXPECT_NE(message.find(TestFiles().DllFor(machine)), std::string::npos)
                          << message;
                      EXPECT_EQ(message.find('%'), std::string::npos) << message;
                    }});
  }
  return rows;
}

class ToolJson : public testing::TestWithParam<JsonRow> {};

TEST_P(ToolJson, EveryExitCodeWritesOneDocumentWithTheAdvice) {
  const JsonRow& row = GetParam();
  // The row's arguments are built here, which is also when the files they name come into being if
  // no earlier test needed them.
  const ToolRun run = RunTool(row.arguments());
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, row.exitCode);
  EXPECT_EQ(run.err, "") << "JSON asked: nothing but the document";
  const json_reader::Document document = json_reader::Parse(run.out);
  // A parse failure stops the test here, with the raw output shown, because the checks below read
  // members of the root.
  ASSERT_TRUE(document.ok) << document.error << "\n" << run.out;
  EXPECT_EQ(Text(document.root, "advice"), row.advice());
  // The row's own checks run last, after what all rows share: exit code, empty stderr, one valid
  // document and the advice.
  row.check(document.root);
}

INSTANTIATE_TEST_SUITE_P(ExitCodes, ToolJson, testing::ValuesIn(JsonRows()),
                         table_rows::RowName<JsonRow>);

// The text form of an explanation ends with the same line.
TEST(ToolRun, AFailedExplanationEndsWithItsPlainLine) {
  // No --default-int here, so the module's answer is VT_EMPTY, where the JSON row for the same
  // failure gets VT_I4 5.
  const ToolRun run = RunTool({"--dll", ModulePath(), "--explain", "Region"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(run.err, "");
  // The leading newline makes sure "module:" begins a line. The explanation's earlier lines are
  // left unchecked, so their wording can change without touching this test.
  const std::string last =
      "\nmodule: VT_EMPTY, the same\nfix: the server registered for the class, \"" +
      ScriptedServerPath() +
      "\", does not make it (CLASS_E_CLASSNOTAVAILABLE): another server holds the "
      "registration; register the ShareProps server again (`ShareProps.exe /RegServer "
      "/Machine`)\n";
  // Keeps the subtraction below from wrapping when the output is shorter than the expected ending.
  ASSERT_GE(run.out.size(), last.size()) << run.out;
  EXPECT_EQ(run.out.substr(run.out.size() - last.size()), last) << run.out;
}

}  // namespace
