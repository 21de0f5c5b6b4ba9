// The five database files and the section reader.
#pragma once

#include <cstdio>
#include <string>

#include "board/types.h"
#include "database/format.h"
#include "database/section.h"
#include "output/output.h"

namespace triodex {

struct DatabaseFiles {
  // Where the files are looked for; empty for the current directory.
  std::string directory;
  std::FILE* input_file[MAN_TYPES] = {};
  // -1: the file did not open (unavailable for the run); otherwise the number
  // of section openings "[" read since the file was opened or rewound.
  int brackets_read[MAN_TYPES] = {-1, -1, -1, -1, -1};
  // Why a file did not open: empty when it did, else the system's reason
  // or that it is no regular file; `missing` when there is no such file.
  std::string open_error[MAN_TYPES];
  bool missing[MAN_TYPES] = {};

  DatabaseFiles() = default;
  DatabaseFiles(const DatabaseFiles&) = delete;
  DatabaseFiles& operator=(const DatabaseFiles&) = delete;
  ~DatabaseFiles() { close_all(); }

  std::string path_of(int w_man) const;
  // Opens the five files in index order, with one line each on the screen.
  // Only a regular file is a database file: a device or a FIFO would never
  // end (or never begin) and is refused like a directory.
  void open_all(Output& out);
  void close_all();
  // Back to the top of the file, so that the next search starts there.
  void rewind(int w_man);
};

// Makes the section of w_man against b1_man and b2_man (b1_man not lower)
// present in `memory`. Returns 1 at once when it is already held; otherwise
// reads it from the White man's file and returns 1, or prints why it failed
// and returns 0. The caller records the men held after a success.
int read_database(DatabaseFiles& files, SectionMemory& memory, int w_man, int b1_man,
                  int b2_man, Output& out);

// The same reader over any stream positioned at or before the section;
// `brackets_read` counts section openings as above. Used by read_database and
// by tools that read one file. It decodes through load_section
// (database/section_load.h) and prints the outcome on the screen.
int read_section(std::FILE* file, int& brackets_read, SectionMemory& memory, int w_man,
                 int b1_man, int b2_man, Output& out);

}  // namespace triodex
