// The journal triodex-gen keeps beside the database while it replaces the
// files as one set. One left behind means a run was interrupted: until the
// next run there finishes or undoes that change, the files may be a mixed
// set, so every program that reads them says so.
#pragma once

#include <string>

namespace triodex {

inline constexpr const char* GENERATOR_JOURNAL = ".triodex-gen.journal";

// Whether `directory` (empty for the current one) holds that journal.
bool generator_journal_left(const std::string& directory);

// The warning for such a directory, one line without its program's name and
// without a line end: what may be wrong and the command that mends it.
std::string mixed_set_warning(const std::string& directory);

}  // namespace triodex
