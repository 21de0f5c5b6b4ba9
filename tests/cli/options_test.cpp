#include "cli/options.h"

#include <gtest/gtest.h>

namespace triodex::cli {
namespace {

constexpr Option options[] = {
    {"data", 'd', true, "a directory"},
    {"port", 0, true},
    {"json"},
    {"help", 'h'},
    {"version", 'V'},
};

// What a command line gives, written out: "name=value" for each option in
// order, then "| operand" for each operand; or "error: message @argument".
std::string outcome(const std::vector<std::string>& args) {
  CommandLine line;
  Error error;
  if (!parse(args, options, line, error)) return "error: " + error.message + " @" + error.argument;
  std::string text;
  for (const auto& g : line.options) text += std::string(g.name) + "=" + g.value + " ";
  for (const auto& o : line.operands) text += "| " + o + " ";
  return text;
}

TEST(CommandLine, BothFormsOfAValueShortOptionsAndOperands) {
  const struct {
    std::vector<std::string> args;
    std::string outcome;
  } cases[] = {
      {{}, ""},
      {{"--data", "d"}, "data=d "},
      {{"--data=d"}, "data=d "},
      {{"--data="}, "data= "},
      {{"--data=a=b"}, "data=a=b "},
      {{"-d", "d"}, "data=d "},
      {{"-h"}, "help= "},
      {{"-V", "--help"}, "version= help= "},
      // The value is the next argument whatever it looks like.
      {{"--port", "-1"}, "port=-1 "},
      {{"--port", "--json"}, "port=--json "},
      // Options and operands in any order; "--" ends the options; "-" alone
      // is an operand (a FEN's empty field).
      {{"x", "--json", "y"}, "json= | x | y "},
      {{"--", "--json", "-h"}, "| --json | -h "},
      {{"8/8/8/8/8/8/8/k6K", "w", "-", "-", "0", "1"}, "| 8/8/8/8/8/8/8/k6K | w | - | - | 0 | 1 "},
      {{"--json", "--json"}, "json= json= "},
      // Refused.
      {{"--data"}, "error: --data needs a directory @--data"},
      {{"x", "--port"}, "error: --port needs a value @--port"},
      {{"--json=yes"}, "error: --json takes no value @--json=yes"},
      {{"--help=x"}, "error: --help takes no value @--help=x"},
      {{"--bogus", "x"}, "error: unknown option '--bogus' @--bogus"},
      {{"--bogus=x"}, "error: unknown option '--bogus=x' @--bogus=x"},
      {{"--he"}, "error: unknown option '--he' @--he"},
      {{"-x"}, "error: unknown option '-x' @-x"},
      {{"-hV"}, "error: unknown option '-hV' @-hV"},
      {{"-dd"}, "error: unknown option '-dd' @-dd"},
      {{"---help"}, "error: unknown option '---help' @---help"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(outcome(c.args), c.outcome) << shown;
  }
}

TEST(CommandLine, CountAndLastValue) {
  CommandLine line;
  Error error;
  ASSERT_TRUE(parse({"--data", "a", "--json", "--data=b"}, options, line, error));
  EXPECT_EQ(line.count("data"), 2);
  EXPECT_EQ(line.count("json"), 1);
  EXPECT_EQ(line.count("port"), 0);
  ASSERT_NE(line.last("data"), nullptr);
  EXPECT_EQ(*line.last("data"), "b");
  EXPECT_EQ(line.last("port"), nullptr);
  // A second parse starts afresh.
  ASSERT_TRUE(parse({"x"}, options, line, error));
  EXPECT_EQ(line.count("data"), 0);
  EXPECT_EQ(line.operands, std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace triodex::cli
