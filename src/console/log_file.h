// Opening the log file so that nothing it was not meant for is destroyed.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace triodex {

// A file as the system knows it, whatever the name it is reached by.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // the name to give in a refusal
};

// Opens `name` as a new log, or returns null with the reason in `reason`:
// - a regular file, or a symbolic link (removed, never followed), is deleted
//   and created anew; an old file that cannot be deleted but can be written
//   is truncated and written;
// - a character device or a FIFO (/dev/null), or a symbolic link to one
//   (/dev/stdout), is written as it is, never deleted;
// - a directory, any other kind of file, and a file that is one of
//   `protected_files` are refused, and left as they are.
std::FILE* open_log_file(const std::string& name, const std::vector<FileIdentity>& protected_files,
                         std::string& reason);

}  // namespace triodex
