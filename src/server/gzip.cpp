/*
 * Compresses a body in a single deflate call, into a buffer sized beforehand.
 */
#include "server/gzip.h"

#include <zlib.h>

namespace triodex::server {

bool gzip(std::string_view data, std::string& compressed) {
  z_stream z{};
  const int level = data.size() > 256 * 1024 ? Z_BEST_SPEED : Z_DEFAULT_COMPRESSION;
  // 15 bits of window, +16 for the gzip wrapper rather than zlib's.
  if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  // The bound is the worst case for the settings given to deflateInit2, so one Z_FINISH call has
  // room to end the stream.
  compressed.resize(deflateBound(&z, static_cast<uLong>(data.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(compressed.data());
  z.avail_out = static_cast<uInt>(compressed.size());
  const int status = deflate(&z, Z_FINISH);
  // Cuts the buffer from the bound to the bytes written.
  compressed.resize(z.total_out);
  deflateEnd(&z);
  return status == Z_STREAM_END;
}

bool compressible(std::string_view type) {
  // rfind from position 0 tests the prefix alone, so "text/html; charset=utf-8" matches too.
  return type.rfind("text/", 0) == 0 || type.rfind("application/json", 0) == 0 ||
         type.rfind("application/x-chess-pgn", 0) == 0 || type.rfind("image/svg+xml", 0) == 0;
}

}  // namespace triodex::server
