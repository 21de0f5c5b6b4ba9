/*
 * Opens the database files, one for each white man, and loads the section of a wanted trio of men
 * into a SectionMemory, reporting progress on the Output. open_all() comes first; read_database()
 * then answers from memory if the trio is already there, or passes the open stream to
 * read_section(). brackets_read goes with each stream's position and is -1 for a file that could
 * not be opened.
 */
#include "database/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "database/section_load.h"

namespace triodex {

std::string DatabaseFiles::path_of(int w_man) const {
  // An empty directory gives the bare file name, so the current directory; "db" and "db/" both
  // give "db/" and the name.
  if (directory.empty()) return input_filename[w_man];
  std::string path = directory;
  if (path.back() != '/') path.push_back('/');
  return path + input_filename[w_man];
}

namespace {

// Opened without waiting, so that a FIFO is refused rather than waited on.
std::FILE* open_database_file(const std::string& path, std::string& reason, bool& missing) {
  const int handle = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (handle < 0) {
    // Only a file that does not exist counts as missing; one that is there but cannot be opened
    // leaves the flag alone and gives just a reason.
    missing = errno == ENOENT;
    reason = std::strerror(errno);
    return nullptr;
  }
  struct stat status {};
  std::FILE* file = nullptr;
  // Each branch that fails sets `reason` and leaves `file` null. Non-blocking mode served only the
  // open, so it is cleared once the file is known to be a regular one, before the stream is made.
  if (fstat(handle, &status) != 0) {
    reason = std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    reason = S_ISDIR(status.st_mode) ? "it is a directory" : "it is not a regular file";
  } else if (fcntl(handle, F_SETFL, fcntl(handle, F_GETFL) & ~O_NONBLOCK) != 0 ||
             (file = ::fdopen(handle, "r")) == nullptr) {
    reason = std::strerror(errno);
  }
  // On success the stream owns the descriptor and fclose() releases it; only without a stream is
  // it closed here.
  if (file == nullptr) ::close(handle);
  return file;
}

}  // namespace

void DatabaseFiles::open_all(Output& out) {
  for (int i = 0; i < MAN_TYPES; ++i) {
    open_error[i].clear();
    missing[i] = false;
    input_file[i] = open_database_file(path_of(i), open_error[i], missing[i]);
    if (input_file[i] == nullptr) {
      out.screen("   Unable to open database file %s\n", input_filename[i]);
      // The -1 keeps rewind() and read_database() away from the null stream.
      brackets_read[i] = -1;
    } else {
      out.screen("   Database file %s opened\n", input_filename[i]);
      brackets_read[i] = 0;
    }
  }
}

void DatabaseFiles::close_all() {
  for (int i = 0; i < MAN_TYPES; ++i) {
    if (input_file[i] != nullptr) std::fclose(input_file[i]);
    // Set to null so that a second call does not close the same stream again.
    input_file[i] = nullptr;
  }
}

void DatabaseFiles::rewind(int w_man) {
  if (brackets_read[w_man] < 0) return;
  std::rewind(input_file[w_man]);
  brackets_read[w_man] = 0;
}

// Returns 1 when the section was loaded whole and 0 on any failure. The load is over before the
// first message appears: they are printed from its result.
int read_section(std::FILE* file, int& brackets_read, SectionMemory& memory, int w_man,
                 int b1_man, int b2_man, Output& out) {
  const SectionLoad load = load_section(file, brackets_read, memory.wtm_block(),
                                        memory.btm_block(), w_man, b1_man, b2_man);
  // The messages as the read went: a dot for each section passed over, then
  // the header, the count of values and the failure, if any.
  for (int i = 0; i < load.sections_passed; ++i) out.screen(".");
  // Handled ahead of the switch, since no count of values is to be reported for a section that is
  // not the one wanted.
  if (load.failure == LoadFailure::OTHER_SECTION) {
    out.screen("\n");
    out.screen("   Database corrupt, actual section is %s\n", load.actual_header);
    return 0;
  }
  if (load.header_read) {
    out.screen("\n");
    out.screen("   Reading data, %lu values expected...",
               static_cast<unsigned long>(load.values_expected));
  }
  if (load.data_read) {
    out.screen("\n");
    out.screen("   Values read:  %5lu\n", static_cast<unsigned long>(load.values_read));
  }
  switch (load.failure) {
    case LoadFailure::NONE:
      return 1;
    // Already returned above; listed so that the switch names this failure too.
    case LoadFailure::OTHER_SECTION:
      break;
    case LoadFailure::VALUE_COUNT:
      out.screen("   Database corrupt\n");
      break;
    case LoadFailure::UNEXPECTED_CHARACTER:
      out.screen("\n");
      out.screen("   Database corrupt, unexpected character %c found\n", load.character);
      break;
    case LoadFailure::TOO_MANY_VALUES:
      out.screen("\n");
      out.screen("   Database corrupt, too many data values\n");
      break;
    case LoadFailure::CHARACTER_IN_SUM:
      out.screen("   Database corrupt, character %c in check sum\n", load.character);
      break;
    case LoadFailure::SUM_MISMATCH:
      out.screen("   Database corrupt, sum check not satisfied\n");
      break;
    case LoadFailure::INCOMPLETE:
      out.screen("\n");
      out.screen("   Database corrupt, section incomplete\n");
      break;
  }
  return 0;
}

int read_database(DatabaseFiles& files, SectionMemory& memory, int w_man, int b1_man,
                  int b2_man, Output& out) {
  // The trio last loaded is asked for again: success without touching the file, even if that file
  // is not available.
  if (w_man == memory.last_w_man && b1_man == memory.last_b1_man &&
      b2_man == memory.last_b2_man)
    return 1;
  if (files.brackets_read[w_man] < 0) {
    out.screen("\n");
    out.screen("Database file %s not available\n", input_filename[w_man]);
    return 0;
  }
  out.screen("\n");
  out.screen("   Searching database file %s...", input_filename[w_man]);
  return read_section(files.input_file[w_man], files.brackets_read[w_man], memory, w_man,
                      b1_man, b2_man, out);
}

}  // namespace triodex
