/*
 * Opens regular files for reading and reads exact byte ranges from them, with error texts that
 * name the path. open_regular does the checking, and reopen_regular and open_regular_stream build
 * on it. A descriptor of -1 means that no file is held, and refuse brings a caller's descriptor
 * back to that state. The fault functions return an empty string when there is nothing to complain
 * of.
 */
#include "database/binary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace triodex::binary {

int open_regular(const std::string& path, std::uint64_t& size, std::string& error) {
  // O_NONBLOCK only for the opening: it is taken off again once the file is
  // known to be a regular one, whose reads never wait anyway.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st {};
  // The check is made on the open descriptor, not on the path, so it holds for the very file that
  // will be read even if the name is replaced meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = path + ": not a regular file";
    close(fd);
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    // The text is built before close, which may change errno.
    error = "cannot open " + path + ": " + std::strerror(errno);
    close(fd);
    return -1;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

bool reopen_regular(int& fd, const std::string& path, std::uint64_t& size, std::string& error) {
  // The old file is given up first, so when the new opening fails fd is -1 and not the former
  // file.
  if (fd >= 0) ::close(fd);
  fd = open_regular(path, size, error);
  return fd >= 0;
}

bool refuse(int& fd, const std::string& path, const std::string& why, std::string& error) {
  error = path + ": " + why;
  ::close(fd);
  // The number may soon belong to another file; -1 keeps the owner from closing it a second time.
  fd = -1;
  return false;
}

std::FILE* open_regular_stream(const std::string& path, std::string& error) {
  std::uint64_t size = 0;
  const int fd = open_regular(path, size, error);
  if (fd < 0) return nullptr;
  // On success the stream owns the descriptor and fclose closes both; on failure it is still ours
  // and is closed below.
  std::FILE* file = ::fdopen(fd, "r");
  if (file == nullptr) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    close(fd);
  }
  return file;
}

bool read_at(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  errno = 0;
  auto* p = static_cast<char*>(buffer);
  while (size > 0) {
    // pread may return less than was asked. If 10 bytes are wanted and 6 arrive, the next turn
    // asks for 4 at an offset 6 higher.
    const ssize_t got = pread(fd, p, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // Zero is the end of the file: a partial read counts as failure, though the buffer may already
    // hold some bytes.
    if (got <= 0) return false;
    p += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

namespace {

std::string sizes(std::uint64_t size, std::uint64_t expected) {
  return std::to_string(size) + " bytes, " + std::to_string(expected) + " expected";
}

}  // namespace

std::string truncated(std::uint64_t size, std::uint64_t expected) {
  return "truncated: " + sizes(size, expected);
}

std::string length_fault(std::uint64_t size, std::uint64_t expected) {
  if (size < expected) return truncated(size, expected);
  if (size > expected) return "unexpected length: " + sizes(size, expected);
  return "";
}

std::string version_fault(std::uint64_t version, std::uint64_t reads) {
  if (version == reads) return "";
  return "format version " + std::to_string(version) + ", this program reads version " +
         std::to_string(reads);
}

}  // namespace triodex::binary
