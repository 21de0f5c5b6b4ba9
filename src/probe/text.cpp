/*
 * Renders text for messages in one pass over its bytes.
 */
#include "probe/text.h"

namespace triodex::probe {

std::string shown(std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string s;
  std::size_t n = 0;
  for (const char c : text) {
    // Counts bytes read, not written: 40 escaped ones make 160 characters.
    if (++n > 40) return s + "...";
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f) {
      s += c;
    } else {
      s += "\\x";
      s += hex[u >> 4];
      s += hex[u & 15];
    }
  }
  return s;
}

}  // namespace triodex::probe
