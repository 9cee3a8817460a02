/*
 * Turns the command line into a ParseResult in one left-to-right pass that stops at the first
 * mistake or at --help. A separate scan then looks for --json alone, because the pass may have
 * stopped before reaching it, and a failed result carries none of the options read so far. Both
 * walks use TakesValue to step over option values, so they agree on which arguments are options.
 */
#include "tools/query/query_options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace tarvolin::query {
namespace {

// Accepts decimal text only if all of it is consumed: "12x" stops at the x and fails. Leading
// blanks and a sign pass, as strtoll allows them. On failure value is left untouched.
bool ParseInt32(const std::string& text, std::int32_t& value) {
  // For empty text strtoll stops at the terminator at once, which would otherwise pass for a valid
  // 0.
  if (text.empty()) {
    return false;
  }
  // strtoll sets errno on overflow but doesn't clear it on success, so an older error would be
  // mistaken for this call's.
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) {
    return false;
  }
  value = static_cast<std::int32_t>(parsed);
  return true;
}

// An option that takes a value must be listed here: ParseOptions reports it as unknown otherwise,
// and AsksForJson would read its value as an option.
bool TakesValue(const std::string& option) {
  return option == "--dll" || option == "--default-int" || option == "--default-str";
}

// Whether --json is among the options, wherever parsing stops: a script that asked for JSON
// gets it for a bad command line too.
bool AsksForJson(int argc, const char* const argv[]) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--") {
      return false;
    }
    if (argument == "--json") {
      return true;
    }
    // Skips the value, so in "--dll --json" the second word is a path and doesn't ask for JSON.
    if (TakesValue(argument)) {
      ++i;
    }
  }
  return false;
}

ParseResult Fail(std::string error) {
  ParseResult result;
  result.error = std::move(error);
  return result;
}

ParseResult ParseOptions(int argc, const char* const argv[]) {
  ParseResult result;
  QueryOptions& options = result.options;
  bool haveName = false;
  bool haveDefault = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // A lone "-" and an empty argument count as names. A negative number such as the one in
    // "--default-int -5" doesn't get here, as its option has already consumed it.
    const bool isOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
    if (!isOption) {
      if (haveName) {
        return Fail("give exactly one property name");
      }
      options.name = argument;
      haveName = true;
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help" || argument == "-h") {
      // Returns before the closing checks, so --help needs no name; a mistake to its left still
      // wins.
      options.help = true;
      result.ok = true;
      return result;
    } else if (argument == "--explain") {
      options.explain = true;
    } else if (argument == "--json") {
      options.json = true;
    } else if (!TakesValue(argument)) {
      return Fail("unknown option " + argument);
    } else if (i + 1 >= argc) {
      return Fail(argument + " needs a value");
    } else if (argument == "--dll") {
      // A repeated --dll replaces the earlier path, whereas a second default of either kind is an
      // error.
      options.dllPath = argv[++i];
    } else if (haveDefault) {
      return Fail("give one default at most");
    } else {
      haveDefault = true;
      const std::string value = argv[++i];
      if (argument == "--default-str") {
        options.defaultKind = DefaultKind::kText;
        options.defaultText = value;
      } else if (ParseInt32(value, options.defaultInteger)) {
        options.defaultKind = DefaultKind::kInteger;
      } else {
        return Fail("--default-int takes a 32-bit integer, not '" + value + "'");
      }
    }
  }
  // Checked only after the loop because options and name may come in any order. haveName, not the
  // text, decides, so an empty name given explicitly passes.
  if (!haveName) {
    return Fail("give the property name");
  }
  if (options.json && !options.explain) {
    return Fail("--json goes with --explain");
  }
  result.ok = true;
  return result;
}

}  // namespace

ParseResult ParseQueryArguments(int argc, const char* const argv[]) {
  ParseResult result = ParseOptions(argc, argv);
  result.options.json = result.options.json || AsksForJson(argc, argv);
  return result;
}

// The exit codes listed here repeat the values of ExitCode in tool_failure.h; change both
// together.
const char* QueryUsage() {
  return "usage: tarvolin-query [--dll PATH] [--default-int N | --default-str TEXT]\n"
         "                      [--explain [--json]] NAME\n"
         "\n"
         "Asks Tarvolin.DLL for this process's property NAME, as a host would, and prints\n"
         "the answer as its type and value, e.g. VT_BSTR \"eu-west\" or VT_I4 1.\n"
         "\n"
         "  --dll PATH          the DLL to load (default: Tarvolin.DLL beside this tool)\n"
         "  --default-int N     the default, a VT_I4\n"
         "  --default-str TEXT  the default, a VT_BSTR\n"
         "                      (without either, the default is VT_EMPTY)\n"
         "  --explain           also run the library's own lookup code, built into this tool,\n"
         "                      and print each of its steps and why the answer is what it\n"
         "                      is, then the DLL's answer beside it\n"
         "  --json              with --explain: the same as one JSON document\n"
         "\n"
         "exit codes: 0 answered, 2 bad arguments, 3 DLL not loaded, 4 no GetConnectionProperty,\n"
         "            5 COM initialisation failed, 6 (--explain) the DLL answered\n"
         "            otherwise than the explained lookup\n";
}

}  // namespace tarvolin::query
