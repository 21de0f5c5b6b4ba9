#include "database/binary_file.h"

#include <unistd.h>

#include <cerrno>

namespace triodex::binary {

bool read_at(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  errno = 0;
  auto* p = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t got = pread(fd, p, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

}  // namespace triodex::binary
