// Little-endian fields and exact reads at an offset: what the binary database
// files (the depth-to-win file, the pawn file) are written and read with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace triodex::binary {

inline void put32(std::string& out, std::uint32_t v) {
  for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
}
inline void put64(std::string& out, std::uint64_t v) {
  for (int b = 0; b < 8; ++b) out.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
}
inline std::uint64_t get(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int b = bytes - 1; b >= 0; --b) v = (v << 8) | p[b];
  return v;
}

// Opens `path` for reading when it is a regular file (a device or a FIFO
// would be read for ever): its descriptor and size, or -1 and `error`
// ("cannot open PATH: reason" / "PATH: not a regular file"). The opening
// itself does not wait: a FIFO with no writer is refused, not waited on.
int open_regular(const std::string& path, std::uint64_t& size, std::string& error);

// open_regular into `fd`, closing the file `fd` held first.
bool reopen_regular(int& fd, const std::string& path, std::uint64_t& size, std::string& error);
// A file found wrong once open: `error` is "PATH: why", `fd` closed and -1.
// Returns false, for the reader to return.
bool refuse(int& fd, const std::string& path, const std::string& why, std::string& error);

// The same as a stream, for the text files; nullptr and `error` likewise.
std::FILE* open_regular_stream(const std::string& path, std::string& error);

// What the readers say of a file of `size` bytes whose header implies
// `expected`: "truncated: 10 bytes, 12 expected" (shorter or its header
// unread), "unexpected length: 14 bytes, 12 expected" (longer), "" (equal).
std::string truncated(std::uint64_t size, std::uint64_t expected);
std::string length_fault(std::uint64_t size, std::uint64_t expected);
// "format version 3, this program reads version 2", or "" when it reads it.
std::string version_fault(std::uint64_t version, std::uint64_t reads);

// Reads exactly `size` bytes at `offset` of the open file `fd`, or fails;
// errno stays 0 when the file ends early. Safe from several threads at once.
bool read_at(int fd, void* buffer, std::size_t size, std::uint64_t offset);

}  // namespace triodex::binary
