// The command-line convention of every program: long options as
// "--name VALUE" or "--name=VALUE", short ones as "-x" or "-x VALUE"; "--"
// ends the options and "-" alone is an operand; options and operands come in
// any order.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace triodex::cli {

struct Option {
  std::string_view name;  // the long name without "--", such as "data"
  char letter = 0;        // the short form's letter, 0 for none
  bool takes_value = false;
  std::string_view value_is = "a value";  // for "--data needs a directory"
};

// The options in the order given, and the operands.
struct CommandLine {
  struct Given {
    std::string_view name;  // the Option's long name
    std::string value;
  };
  std::vector<Given> options;
  std::vector<std::string> operands;

  int count(std::string_view name) const;
  // The value given last for `name`, or nullptr.
  const std::string* last(std::string_view name) const;
};

struct Error {
  std::string message;  // such as "unknown option '--bogus'"
  std::string argument;  // the argument at fault, as given
};

// False and `error` for an unknown option, an option without its value, or a
// value given to an option that takes none.
bool parse(const std::vector<std::string>& args, std::span<const Option> options,
           CommandLine& line, Error& error);

}  // namespace triodex::cli
