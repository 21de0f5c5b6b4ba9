// triodex-gen --men 4: every four-man set into its own file, each set a task
// that reads only finished sets and writes its file alone, so that an
// interrupted run goes on where it stopped; and the proof of those files.
#pragma once

#include <string>

#include "output/output.h"

namespace triodex::generator {

struct FourOptions {
  int threads = 0;      // 0: the cores this process may run on
  std::string only;     // one set's name and the sets it leads into, or all
  bool progress = true;  // the progress line, when the screen is a terminal
};

// Solves and writes the four-man sets of `directory` that are missing (the
// three-man database must be there already). Returns the exit status.
int generate_four(const std::string& directory, const FourOptions& options, Output& out);

// Proves every four-man file in `directory`: each stored value from the
// values its moves reach. Returns the exit status; 0 as well when there are
// none. `found` receives how many files were checked.
int verify_four(const std::string& directory, int threads, Output& out, int& found);

// The cores this process may run on.
int available_cores();

}  // namespace triodex::generator
