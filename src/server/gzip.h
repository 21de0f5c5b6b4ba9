// gzip for the answers of clients that accept it (zlib).
#pragma once

#include <string>
#include <string_view>

namespace triodex::server {

// `data` in the gzip format; zlib's fastest level for large bodies (a
// batch's answer is tens of megabytes), its default for the rest. False
// only when zlib fails (no memory).
bool gzip(std::string_view data, std::string& compressed);

// Whether answers of a content type are worth compressing (text, JSON,
// PGN, SVG).
bool compressible(std::string_view content_type);

}  // namespace triodex::server
