// What tarvolin-query says when it can't explain a lookup at all: a bad command line, a DLL
// that doesn't load or has no entry, COM that doesn't start. Each is the one-line reason and
// the plain line that says what to do, as text for people (on stderr) or, with --json, as the
// one JSON document that every run writes (on stdout). Portable: tested natively.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/query/explanation.h"

namespace tarvolin::query {

enum ExitCode {
  kAnswered = 0,
  kBadArguments = 2,
  kDllNotLoaded = 3,
  kNoExport = 4,
  kNoCom = 5,
  kAnswersDiffer = 6,  // --explain: the DLL answered otherwise than the explained lookup
};

struct ToolFailure {
  ExitCode exitCode = kBadArguments;
  std::string key;                // for scripts: "usage", "dll-not-loaded", "no-export", "no-com"
  std::string reason;             // what went wrong, one line
  std::string advice;             // what to do, one line
  std::vector<StepField> fields;  // the facts behind it, for the JSON form
};

ToolFailure UsageFailure(const std::string& error);

// What the tool found out about a DLL that didn't load.
struct DllFacts {
  std::string path;
  bool named = false;  // given with --dll, not the one beside the tool
  bool exists = false;
  std::uint16_t machine = 0;  // its PE header's, 0 when it has none (pe_machine.h)
};

// result is the load's error as an HRESULT, message the platform's text for it.
ToolFailure LoadFailure(const DllFacts& dll, std::uint16_t toolMachine, std::uint32_t result,
                        const std::string& message);
ToolFailure NoExportFailure(const std::string& dllPath, std::uint16_t toolMachine);
ToolFailure NoComFailure(std::uint32_t result, const std::string& message);

// "tarvolin-query: <reason>\nfix: <advice>\n".
std::string FormatFailureText(const ToolFailure& failure);
// {"failure":...,"exitCode":...,"reason":...,<fields>,"advice":...} and a line break.
std::string FormatFailureJson(const ToolFailure& failure);

}  // namespace tarvolin::query
