#include "console/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace triodex {

namespace {

std::FILE* stream_of(int handle, std::string& reason) {
  if (handle < 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  std::FILE* file = ::fdopen(handle, "w");
  if (file == nullptr) {
    reason = std::strerror(errno);
    ::close(handle);
  }
  return file;
}

}  // namespace

std::FILE* open_log_file(const std::string& name, const std::vector<FileIdentity>& protected_files,
                         std::string& reason) {
  const char* path = name.c_str();
  struct stat status {};
  if (::lstat(path, &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      reason = "it is a directory";
      return nullptr;
    }
    // Written as it is: deleting a device node or a FIFO would break every
    // other user of it (and root may delete /dev/null).
    if (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode))
      return stream_of(::open(path, O_WRONLY | O_NOFOLLOW | O_NOCTTY), reason);
    // Nor is a link to one deleted (/dev/stdout, /dev/fd/1): it is written
    // through, which can reach no file.
    struct stat target {};
    if (S_ISLNK(status.st_mode) && ::stat(path, &target) == 0 &&
        (S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode)))
      return stream_of(::open(path, O_WRONLY | O_NOCTTY), reason);
    if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
      reason = "it is neither a regular file nor a character device nor a FIFO";
      return nullptr;
    }
    if (S_ISREG(status.st_mode)) {
      for (const FileIdentity& file : protected_files) {
        if (file.device == status.st_dev && file.inode == status.st_ino) {
          reason = "it is the database file " + file.name;
          return nullptr;
        }
      }
    }
    // unlink, not remove: remove would take away an empty directory of the
    // name. A symbolic link goes, and what it points to stays.
    if (::unlink(path) != 0) {
      const int unlink_error = errno;
      if (S_ISREG(status.st_mode)) {
        const int handle = ::open(path, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NOCTTY);
        if (handle >= 0) return stream_of(handle, reason);
      }
      reason = std::string("it cannot be deleted: ") + std::strerror(unlink_error);
      return nullptr;
    }
  }
  // Made exclusively, so that nothing that appeared under the name meanwhile
  // is written through.
  return stream_of(::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY, 0644), reason);
}

}  // namespace triodex
