/*
 * Builds a ToolFailure for each way a run can end without an answer, and renders it as two lines
 * of text or one JSON document. Each builder sets exit code, key, reason and advice; for a DLL
 * that didn't load, the advice is chosen from what is known about the file before the error code
 * is consulted. The supporting facts go into fields, which only the JSON form writes. Nothing is
 * printed here: the formatters return strings.
 */
#include "tools/query/tool_failure.h"

#include "error_text/error_text.h"
#include "tools/query/pe_machine.h"

namespace tarvolin::query {
namespace {

// Load errors the advice tells apart, as HRESULTs.
constexpr std::uint32_t kFileNotFound = 0x80070002;   // ERROR_FILE_NOT_FOUND
constexpr std::uint32_t kPathNotFound = 0x80070003;   // ERROR_PATH_NOT_FOUND
constexpr std::uint32_t kAccessDenied = 0x80070005;   // ERROR_ACCESS_DENIED
// These are Win32 codes wrapped as HRESULTs, 0x80070000 plus the code: 0x7E is 126. A bare Win32
// code would match none of them.
constexpr std::uint32_t kModNotFound = 0x8007007E;    // ERROR_MOD_NOT_FOUND
constexpr std::uint32_t kBadExeFormat = 0x800700C1;   // ERROR_BAD_EXE_FORMAT
constexpr std::uint32_t kDllInitFailed = 0x8007045A;  // ERROR_DLL_INIT_FAILED

// Cuts after the last separator of either kind, so "C:\a/b.dll" gives "b.dll"; a path without one
// comes back whole.
std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The symbolic name if ErrorName has one, else the hex form, so the advice never shows empty
// brackets.
std::string Code(std::uint32_t code) {
  const std::string name = ErrorName(code);
  return name.empty() ? ErrorHex(code) : name;
}

// hresultName is added even when ErrorName returns an empty string, so the JSON has the same keys
// for every code.
void AddResult(ToolFailure& failure, std::uint32_t result, const std::string& message) {
  failure.fields.push_back(StepField::Text("hresult", ErrorHex(result)));
  failure.fields.push_back(StepField::Text("hresultName", ErrorName(result)));
  failure.fields.push_back(StepField::Text("message", message));
}

// toolMachine has to be one DistFor knows; for another the sentence would lack its dist name.
std::string TakeAgain(std::uint16_t toolMachine) {
  return std::string("take Tarvolin.DLL again from the ") + DistFor(toolMachine) + " dist";
}

// Advises by what exists for the DLL's processor. An ARM64 DLL beside an x64 tool leads to the
// winarm64 dist's tarvolin-query; for 0x01C4, which has no dist, the advice is to replace the DLL
// with one from the tool's own dist.
std::string OtherMachineAdvice(const std::string& file, std::uint16_t dll, std::uint16_t tool) {
  const std::string mismatch =
      file + " here is a " + MachineWords(dll) + " DLL and this tool is " + MachineWords(tool);
  if (DistHasQueryTool(dll)) {
    return mismatch + ": use the " + DistFor(dll) + " dist's tarvolin-query";
  }
  if (DistFor(dll)[0] != '\0') {
    return mismatch + ": only " + MachineWords(dll) + " hosts load it, and the " + DistFor(dll) +
           " dist has no tarvolin-query";
  }
  return mismatch + ": no dist is built for that processor; " + TakeAgain(tool);
}

// The order of the tests matters. Windows can report a missing file and a missing import with the
// same code, and a DLL for another processor as a bad format, so the facts about the file are
// tested before result.
std::string LoadAdvice(const DllFacts& dll, std::uint16_t tool, std::uint32_t result) {
  const std::string file = FileName(dll.path);
  if (!dll.exists) {
    return dll.named ? "there is no file at " + dll.path + ": give --dll the path of Tarvolin.DLL"
                     : "there is no " + file + " beside tarvolin-query: put the " + DistFor(tool) +
                           " dist's Tarvolin.DLL there, or give its path with --dll";
  }
  // Machine 0 means no PE header was recognised; it is let through here so that it isn't described
  // as a foreign processor.
  if (dll.machine != 0 && dll.machine != tool) {
    return OtherMachineAdvice(file, dll.machine, tool);
  }
  // From here on the machine is either 0 or the tool's own, which is why MachineWords(tool) also
  // describes the DLL.
  if (result == kBadExeFormat) {
    return dll.machine == 0 ? file + " here is not a Windows DLL: give --dll the " + DistFor(tool) +
                                  " dist's Tarvolin.DLL"
                            : file + " here is a " + MachineWords(tool) +
                                  " DLL like this tool, but Windows can't load it: it is "
                                  "damaged; " +
                                  TakeAgain(tool);
  }
  // The file itself is known to exist by now, so "not found" is taken to mean something it
  // imports.
  if (result == kModNotFound || result == kFileNotFound || result == kPathNotFound) {
    return "a DLL that " + file + " imports is missing: " + TakeAgain(tool);
  }
  if (result == kAccessDenied) {
    return "this user may not read " + dll.path + ": it needs read and execute rights to it";
  }
  if (result == kDllInitFailed) {
    return file + " refused to start in this process: " + TakeAgain(tool);
  }
  return "Windows could not load " + file + " (" + Code(result) + "): " + TakeAgain(tool);
}

}  // namespace

ToolFailure UsageFailure(const std::string& error) {
  ToolFailure failure;
  failure.exitCode = kBadArguments;
  failure.key = "usage";
  failure.reason = error;
  failure.advice = "run tarvolin-query --help for its options";
  return failure;
}

ToolFailure LoadFailure(const DllFacts& dll, std::uint16_t toolMachine, std::uint32_t result,
                        const std::string& message) {
  ToolFailure failure;
  failure.exitCode = kDllNotLoaded;
  failure.key = "dll-not-loaded";
  failure.reason = "cannot load " + dll.path + ": " + ErrorText(result, message);
  failure.advice = LoadAdvice(dll, toolMachine, result);
  // The order of the pushes is the order of the keys in the JSON document.
  failure.fields.push_back(StepField::Text("dll", dll.path));
  AddResult(failure, result, message);
  failure.fields.push_back(StepField::Flag("dllExists", dll.exists));
  // An unrecognised header gives an empty string, where MachineKey would turn 0 into "0x0000" as
  // if it had been read from the file.
  failure.fields.push_back(
      StepField::Text("dllMachine", dll.machine == 0 ? std::string() : MachineKey(dll.machine)));
  failure.fields.push_back(StepField::Text("toolMachine", MachineKey(toolMachine)));
  return failure;
}

ToolFailure NoExportFailure(const std::string& dllPath, std::uint16_t toolMachine) {
  ToolFailure failure;
  failure.exitCode = kNoExport;
  failure.key = "no-export";
  failure.reason = dllPath + " has no GetConnectionProperty export";
  failure.advice = FileName(dllPath) +
                   " here is not the library hosts load (it has no GetConnectionProperty): give "
                   "--dll the " +
                   DistFor(toolMachine) + " dist's Tarvolin.DLL";
  failure.fields.push_back(StepField::Text("dll", dllPath));
  return failure;
}

ToolFailure NoComFailure(std::uint32_t result, const std::string& message) {
  ToolFailure failure;
  failure.exitCode = kNoCom;
  failure.key = "no-com";
  failure.reason = "COM initialisation failed: " + ErrorText(result, message);
  failure.advice = "COM did not start in this tool's process (" + Code(result) +
                   "): the platform's COM runtime is not usable here, for any host";
  AddResult(failure, result, message);
  return failure;
}

// Stays at two lines only as long as reason and advice contain no line breaks themselves.
std::string FormatFailureText(const ToolFailure& failure) {
  return "tarvolin-query: " + failure.reason + "\nfix: " + failure.advice + "\n";
}

std::string FormatFailureJson(const ToolFailure& failure) {
  std::string out = "{\"failure\":" + JsonString(failure.key) +
                    ",\"exitCode\":" + std::to_string(failure.exitCode) +
                    ",\"reason\":" + JsonString(failure.reason);
  // Each field brings its own leading comma. As reason precedes them and advice follows, the
  // document stays well formed with no fields at all, as for a usage failure.
  for (const StepField& field : failure.fields) {
    out += "," + JsonField(field);
  }
  return out + ",\"advice\":" + JsonString(failure.advice) + "}\n";
}

}  // namespace tarvolin::query
