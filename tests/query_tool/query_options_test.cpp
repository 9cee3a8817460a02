/*
 * Checks how a command line becomes options. Each test hands its arguments to Parse, which puts a
 * program name in front and runs ParseQueryArguments, and then reads ok, error and options from
 * the result. The tests share no state, so their order doesn't matter. Options are read from
 * refused command lines too, because the json flag has to be right even when the parse failed.
 */
#include "tools/query/query_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvolin::query {
namespace {

// The vector is taken by value so that the program name can go in at index 0, where argv[0]
// stands. Parse({}) therefore passes a count of 1, not 0. No null pointer follows the last
// argument, so the parser has to go by the count.
ParseResult Parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "tarvolin-query");
  return ParseQueryArguments(static_cast<int>(arguments.size()), arguments.data());
}

TEST(QueryOptions, ReadsNameDllAndDefault) {
  // The name stands last here and first in the next case, so it may come on either side of the
  // options. "-5" starts with a dash and still has to be read as the value of --default-int.
  const ParseResult integer =
      Parse({"--dll", "C:\\x\\Tarvolin.DLL", "--default-int", "-5", "Region"});
  ASSERT_TRUE(integer.ok) << integer.error;
  EXPECT_EQ(integer.options.name, "Region");
  EXPECT_EQ(integer.options.dllPath, "C:\\x\\Tarvolin.DLL");
  EXPECT_EQ(integer.options.defaultKind, DefaultKind::kInteger);
  EXPECT_EQ(integer.options.defaultInteger, -5);

  const ParseResult text = Parse({"Region", "--default-str", "eu-west"});
  ASSERT_TRUE(text.ok) << text.error;
  EXPECT_EQ(text.options.defaultKind, DefaultKind::kText);
  EXPECT_EQ(text.options.defaultText, "eu-west");

  const ParseResult empty = Parse({"LogStatus"});
  ASSERT_TRUE(empty.ok);
  EXPECT_EQ(empty.options.defaultKind, DefaultKind::kEmpty);
  EXPECT_TRUE(empty.options.dllPath.empty());
}

TEST(QueryOptions, NameAfterDoubleDashMayStartWithADash) {
  const ParseResult parsed = Parse({"--", "-odd-name"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.options.name, "-odd-name");
}

TEST(QueryOptions, HelpStopsParsingWhereItStands) {
  // Arguments are taken from left to right, so --bogus fails the parse before --help is reached.
  const ParseResult parsed = Parse({"--bogus", "--help"});
  EXPECT_FALSE(parsed.ok) << "an unknown option before --help is still reported";
  EXPECT_TRUE(Parse({"--help"}).options.help);
  EXPECT_TRUE(Parse({"Region", "-h"}).options.help);
}

TEST(QueryOptions, RejectsBadArguments) {
  // Each row breaks one rule: no name, two names, an unknown option, a missing value, text after
  // the digits, an empty number, one step past either end of the 32-bit range, and two defaults at
  // once.
  const std::vector<std::vector<const char*>> bad = {
      {},
      {"A", "B"},
      {"--bogus", "A"},
      {"A", "--dll"},
      {"A", "--default-int"},
      {"A", "--default-int", "12x"},
      {"A", "--default-int", ""},
      {"A", "--default-int", "2147483648"},
      {"A", "--default-int", "-2147483649"},
      {"A", "--default-int", "1", "--default-str", "x"},
  };
  for (const auto& arguments : bad) {
    const ParseResult parsed = Parse(arguments);
    std::string shown;
    for (const char* argument : arguments) shown += std::string(argument) + " ";
    EXPECT_FALSE(parsed.ok) << shown;
    EXPECT_FALSE(parsed.error.empty()) << shown;
  }
}

TEST(QueryOptions, ExplainAndJson) {
  const ParseResult plain = Parse({"Region"});
  EXPECT_FALSE(plain.options.explain);
  EXPECT_FALSE(plain.options.json);

  const ParseResult explained = Parse({"--explain", "--default-int", "5", "Region"});
  ASSERT_TRUE(explained.ok) << explained.error;
  EXPECT_TRUE(explained.options.explain);
  EXPECT_FALSE(explained.options.json);
  EXPECT_EQ(explained.options.name, "Region");

  const ParseResult json = Parse({"Region", "--json", "--explain"});
  ASSERT_TRUE(json.ok) << json.error;
  EXPECT_TRUE(json.options.explain);
  EXPECT_TRUE(json.options.json);

  const ParseResult alone = Parse({"--json", "Region"});
  EXPECT_FALSE(alone.ok) << "--json only shapes an explanation";
  EXPECT_FALSE(alone.error.empty());
}

// A script that asked for JSON gets its usage error as JSON too: --json counts wherever the
// parse stopped, but not as an option's value nor after "--".
TEST(QueryOptions, AFailedParseStillSaysWhetherJsonWasAsked) {
  // In the last four rows json stays false: --dll and --default-str take "--json" as their value,
  // "--" ends the options before it, or it isn't there at all.
  struct Case {
    std::vector<const char*> arguments;
    bool json;
  } cases[] = {
      {{"--bogus", "--explain", "--json", "Region"}, true},
      {{"--json", "Region"}, true},
      {{"--explain", "--json"}, true},
      {{"--explain", "--json", "--default-int", "x", "Region"}, true},
      {{"--dll", "--json"}, false},
      {{"--default-str", "--json", "--bogus", "Region"}, false},
      {{"--bogus", "--", "--json"}, false},
      {{"--bogus", "Region"}, false},
  };
  for (const Case& c : cases) {
    const ParseResult parsed = Parse(c.arguments);
    std::string shown;
    for (const char* argument : c.arguments) shown += std::string(argument) + " ";
    EXPECT_FALSE(parsed.ok) << shown;
    EXPECT_EQ(parsed.options.json, c.json) << shown;
  }
}

TEST(QueryOptions, AcceptsTheWholeInt32Range) {
  // These are the two ends themselves; RejectsBadArguments holds the values one step beyond them.
  EXPECT_EQ(Parse({"A", "--default-int", "2147483647"}).options.defaultInteger, 2147483647);
  EXPECT_EQ(Parse({"A", "--default-int", "-2147483648"}).options.defaultInteger, INT32_MIN);
}

}  // namespace
}  // namespace tarvolin::query
