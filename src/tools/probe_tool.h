// triodex-probe: answers positions given as FEN from the database, in JSON,
// text, or as the line to the end in JSON or PGN; in batch from the command
// line or streamed from standard input.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace triodex::tools {

// Exit statuses.
inline constexpr int EXIT_ANSWERED = 0;      // every position answered
inline constexpr int EXIT_LINE_FAILED = 1;   // some line was no position of ours
inline constexpr int EXIT_BAD_ARGUMENTS = 2;
inline constexpr int EXIT_NO_DATABASE = 3;   // a database file missing or damaged

// The whole run: `args` without the program's name; `data_env` is the value
// of TRIODEX_DATA or nullptr. Answers go to `out`, messages to `err`.
int probe_main(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               std::ostream& err, const char* data_env);

// What to say when the database cannot be used: the problem, the directory
// searched and how to make the database. For both tools.
std::string database_advice(const std::string& message, const std::string& directory);

}  // namespace triodex::tools
