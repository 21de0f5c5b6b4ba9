// Files of one directory replaced as a set: a reader finds either every file
// of the earlier set or every file of the new one, never a mixture, even when
// a run fails, is interrupted or is killed part way.
//
// The new bytes go first to temporaries ".NAME.new", written and synced. Then
// a journal listing the names is put in place; from that moment the new set
// is complete on disk and the change is committed. Each file is moved aside
// to ".NAME.old" and its new version renamed into place; once all are, the
// old copies and the journal are removed. A failure before the commit removes
// the temporaries; a failure after it puts back the old copies. A run that
// finds a journal (the run before it was killed) finishes that change, or
// undoes it when it cannot be finished, before doing anything else.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "database/journal.h"
#include "output/output.h"

namespace triodex::generator {

// The journal of a change in progress, in the directory of the set.
inline constexpr const char* FILE_SET_JOURNAL = GENERATOR_JOURNAL;

struct SetFile {
  std::string name;  // a plain name in the directory: no '/', not hidden
  std::string bytes;
};

// The steps of a change, each named with the file it concerns (none for
// COMMIT and FINISH).
enum class SetStep {
  WRITE,       // write and sync ".NAME.new"
  COMMIT,      // put the journal in place (and, undoing, mark it so)
  SET_ASIDE,   // rename NAME to ".NAME.old"
  INSTALL,     // rename ".NAME.new" to NAME
  RESTORE,     // undoing: ".NAME.old" back to NAME, or a new NAME removed
  REMOVE_OLD,  // remove ".NAME.old"
  FINISH,      // remove the journal
};

// For tests: called before each step; a non-zero result is taken as the
// errno of that step failing, and the step is not done.
using SetStepHook = std::function<int(SetStep step, const std::string& name)>;

// Replaces the files of `directory` (empty for the current one) by `files`,
// all or none; files of the directory not in the list are left alone. First
// repairs a change left part way by an earlier run and removes temporaries
// that interrupted runs left behind. SIGINT and SIGTERM arriving meanwhile
// are held until the directory is whole again (the new set in place, or the
// earlier one put back), then delivered. Prints what it did on failure, and
// returns whether the new set is in place.
bool replace_file_set(const std::string& directory, const std::vector<SetFile>& files,
                      Output& out, const SetStepHook& hook = {});

// Only the repair and the clean-up that replace_file_set starts with, for the
// set of `names` (and whatever a journal lists). Returns false when the
// directory could not be made whole; prints what it did.
bool repair_file_set(const std::string& directory, const std::vector<std::string>& names,
                     Output& out, const SetStepHook& hook = {});

// Whether `directory` holds the journal of a change that did not finish: its
// set may be mixed until the next replace_file_set or repair_file_set there.
bool file_set_pending(const std::string& directory);

}  // namespace triodex::generator
