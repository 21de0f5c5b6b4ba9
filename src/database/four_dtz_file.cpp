/*
 * Stores signed distances as bytes in the four-man container and reads them back. Encoding fills
 * unused places, picks one or two bytes a value and passes the bytes on; opening and reading tell
 * the width from the places a side, which count bytes here.
 */
#include "database/four_dtz_file.h"

#include <algorithm>

namespace triodex {

// One byte covers -127 to 127 plus the code of no move. A real distance of -128 would collide with
// that code, so it forces two bytes for the whole set.
int four_dtz_width(const std::vector<std::int16_t>& values) {
  const bool narrow = std::all_of(values.begin(), values.end(), [](int v) {
    return v == FOUR_DTZ_NO_MOVE || (v > FOUR_DTZ_NO_MOVE_BYTE && v <= 127);
  });
  return narrow ? 1 : FOUR_DTZ_BYTES;
}

std::string encode_four_dtz_file(const std::string& set_name, std::uint64_t per_side,
                                 const std::vector<std::int16_t>& values,
                                 const std::vector<std::uint8_t>* own, std::uint32_t version) {
  std::vector<std::int16_t> stored = values;
  if (own != nullptr) {
    // A longer run for the compressor where no reader looks.
    std::int16_t before = 0;
    // Filling reads from what was just stored, so a value carries over a whole gap: 5, 9, -3, 7
    // with own 1, 0, 0, 1 becomes 5, 5, 5, 7.
    for (std::size_t p = 0; p < stored.size(); ++p) {
      if (!(*own)[p]) stored[p] = before;
      before = stored[p];
    }
  }
  // Measured after the filling, so a wide value in an unowned place does not cost the set its
  // narrow form.
  const int width = version >= FOUR_DTZ_VERSION ? four_dtz_width(stored) : FOUR_DTZ_BYTES;
  std::vector<std::uint8_t> bytes(stored.size() * static_cast<std::size_t>(width));
  for (std::size_t k = 0; k < stored.size(); ++k) {
    if (width == 1) {
      const int v = stored[k] == FOUR_DTZ_NO_MOVE ? FOUR_DTZ_NO_MOVE_BYTE : stored[k];
      bytes[k] = static_cast<std::uint8_t>(static_cast<std::int8_t>(v));
      continue;
    }
    const auto v = static_cast<std::uint16_t>(stored[k]);
    // Low byte first, as four_dtz_at reads it: -2 is 0xfffe and is stored as fe ff.
    bytes[2 * k] = static_cast<std::uint8_t>(v & 0xff);
    bytes[2 * k + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  return encode_four_file(set_name, static_cast<std::uint64_t>(width) * per_side, bytes.data(), 9,
                          FOUR_DTZ_MAGIC, std::min<std::uint32_t>(version, FOUR_DTZ_VERSION));
}

bool open_four_dtz(FourFile& file, const std::string& path, const std::string& set_name,
                   std::uint64_t per_side, std::string& error) {
  if (!file.open(path, set_name, FOUR_ANY_PLACES, error, FOUR_DTZ_MAGIC, FOUR_DTZ_VERSION)) return false;
  // One byte a value only from the version that has it.
  const bool narrow = file.per_side() == per_side && four_dtz_leaves_captures(file);
  if (narrow || file.per_side() == FOUR_DTZ_BYTES * per_side) return true;
  error = path + ": wrong number of places";
  file.close();
  return false;
}

bool read_four_dtz(const FourFile& file, std::uint64_t per_side, std::vector<std::int16_t>& values,
                   std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (!file.read_all(bytes, error)) return false;
  // The width follows from per_side, which must be the number the file was opened with.
  const int width = four_dtz_width(file, per_side);
  values.resize(2 * per_side);
  for (std::size_t p = 0; p < values.size(); ++p)
    values[p] = static_cast<std::int16_t>(four_dtz_at(bytes, static_cast<std::size_t>(width) * p, width));
  return true;
}

}  // namespace triodex
