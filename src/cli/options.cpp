/*
 * Sorts a program's arguments into operands and options known from a table, and answers queries
 * about the outcome. `parse` fills the CommandLine that `count` and `last` search. Options are
 * stored under their table name, so short and long forms count as one.
 */
#include "cli/options.h"

namespace triodex::cli {

int CommandLine::count(std::string_view name) const {
  int n = 0;
  for (const Given& g : options) n += g.name == name;
  return n;
}

// Null means not given. The pointer refers into this CommandLine and lasts only while its options
// are unchanged.
const std::string* CommandLine::last(std::string_view name) const {
  const std::string* value = nullptr;
  for (const Given& g : options)
    if (g.name == name) value = &g.value;
  return value;
}

bool parse(const std::vector<std::string>& args, std::span<const Option> options,
           CommandLine& line, Error& error) {
  line = {};
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is an operand, and so is everything after "--".
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      line.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    const bool is_long = arg[1] == '-';
    // Only long options may carry "=": "--port=80" splits into "--port" and "80", while "-p80"
    // matches no letter.
    const std::size_t equals = is_long ? arg.find('=') : std::string::npos;
    const std::string_view written =
        std::string_view(arg).substr(0, equals == std::string::npos ? arg.size() : equals);
    const Option* option = nullptr;
    for (const Option& o : options) {
      const bool matches = is_long ? written.substr(2) == o.name
                                   : written.size() == 2 && o.letter != 0 && written[1] == o.letter;
      if (matches) option = &o;
    }
    if (option == nullptr) {
      error = {"unknown option '" + arg + "'", arg};
      return false;
    }
    std::string value;
    if (equals != std::string::npos) {
      if (!option->takes_value) {
        error = {std::string(written) + " takes no value", arg};
        return false;
      }
      value = arg.substr(equals + 1);
    } else if (option->takes_value) {
      // The next argument is the value whatever it looks like: "--port -1"
      // is a bad port, not an unknown option.
      if (i + 1 == args.size()) {
        error = {arg + " needs " + std::string(option->value_is), arg};
        return false;
      }
      // Advancing `i` consumes the value, so the loop does not read it again as an argument.
      value = args[++i];
    }
    line.options.push_back({option->name, std::move(value)});
  }
  return true;
}

}  // namespace triodex::cli
