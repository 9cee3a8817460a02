// Command line of tarvolin-query: which property to ask, with which default, through
// which DLL.
#pragma once

#include <cstdint>
#include <string>

namespace tarvolin::query {

enum class DefaultKind { kEmpty, kInteger, kText };

struct QueryOptions {
  std::string name;
  std::string dllPath;  // empty: Tarvolin.DLL beside the tool
  DefaultKind defaultKind = DefaultKind::kEmpty;
  std::int32_t defaultInteger = 0;
  std::string defaultText;
  bool help = false;
  bool explain = false;  // --explain: every step of the lookup, not just the answer
  bool json = false;     // --json (with --explain): one JSON document instead of lines
};

struct ParseResult {
  bool ok = false;
  QueryOptions options;
  std::string error;  // what was wrong, when !ok
};

// When !ok, options.json still says whether --json was among the options, so that the usage
// error comes as JSON where a script asked for it.
ParseResult ParseQueryArguments(int argc, const char* const argv[]);

const char* QueryUsage();

}  // namespace tarvolin::query
