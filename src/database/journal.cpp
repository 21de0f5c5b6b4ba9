/*
 * Looks for the journal of an interrupted triodex-gen in a database directory and words the
 * warning about it.
 */
#include "database/journal.h"

#include <sys/stat.h>

namespace triodex {

bool generator_journal_left(const std::string& directory) {
  const std::string path =
      directory.empty() ? GENERATOR_JOURNAL
                        : (directory.back() == '/' ? directory : directory + "/") +
                              GENERATOR_JOURNAL;
  struct stat st;
  // lstat does not follow links, so even a dangling link of that name counts. Any error, such as a
  // missing directory, reads as no journal.
  return lstat(path.c_str(), &st) == 0;
}

std::string mixed_set_warning(const std::string& directory) {
  const std::string shown = directory.empty() ? "." : directory;
  return "warning: the database in " + shown +
         " may be a mixed set of old and new files: an interrupted triodex-gen left its "
         "journal " + GENERATOR_JOURNAL + " there; triodex-gen " + shown +
         " finishes or undoes that change";
}

}  // namespace triodex
