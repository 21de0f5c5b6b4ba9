// triodex-serve: the local tablebase server; see --help.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace triodex::tools {

// The whole run: `args` without the program's name; `data_env` the value of
// TRIODEX_DATA or nullptr. The address is printed on `out` once the server
// listens; it serves until SIGINT or SIGTERM, which must not be blocked for
// the other threads by the caller. 0 after a clean stop, 2 for bad
// arguments, 3 when the database cannot be opened, 1 when it cannot listen.
int serve_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const char* data_env);

}  // namespace triodex::tools
