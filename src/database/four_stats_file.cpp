/*
 * Turns a FourStats into the bytes of its file and back. The encoder builds the body first, since
 * the header carries its size and check sum; the decoder proves the header, then walks the body in
 * the same field order through a Reader. List lengths are nowhere in the file: both sides rely on
 * the counts, which come before the lists, to fix them. read_four_stats wraps the decoder with the
 * file access and puts the path before its errors.
 */
#include "database/four_stats_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "board/four_index.h"
#include "database/binary_file.h"
#include "database/dtw_file.h"

namespace triodex {

namespace {

constexpr int NAME_SIZE = 16;

std::uint64_t sum_of(const void* data, std::size_t size) {
  return fnv1a64(static_cast<const std::int8_t*>(data), size);
}

// How many positions each list holds: everything the counts already say is
// left out of the file, and a reader derives it back.
std::size_t listed(std::uint64_t count, int capacity) {
  // The minimum is taken in 64 bits, before narrowing: with a capacity of 50, a count of 7 gives 7
  // and a count of 5,000,000,000 gives 50.
  return static_cast<std::size_t>(std::min<std::uint64_t>(count, static_cast<std::uint64_t>(capacity)));
}

void put_squares(std::string& out, const std::vector<FourSquares>& list) {
  for (const FourSquares& s : list) out.append(reinterpret_cast<const char*>(s.data()), s.size());
}

// A cursor over the body that refuses to read past it.
struct Reader {
  const unsigned char* data;
  std::size_t size, at = 0;
  bool take(std::size_t n, const unsigned char*& p) {
    // Compares with the bytes left, not at + n with size: at never passes size, so the subtraction
    // cannot wrap, while a sum could.
    if (size - at < n) return false;
    p = data + at;
    at += n;
    return true;
  }
};

}  // namespace

int FourSideStats::longest_win() const {
  static_assert(four::FOUR_MAX_PLIES % 2 == 0);
  // Starting from an even code and stepping by 2 visits wins only. Code 0, the game already over,
  // is left out, so a side with nothing but such positions gets 0.
  for (int c = four::FOUR_MAX_PLIES; c > 0; c -= 2)
    if (classes[c] > 0) return c;
  return 0;
}

int FourSideStats::longest_loss() const {
  // Starts one below the even maximum, so only odd codes are visited, down to 1.
  for (int c = four::FOUR_MAX_PLIES - 1; c > 0; c -= 2)
    if (classes[c] > 0) return c;
  return 0;
}

std::string four_stats_file_name(const std::string& set_name) { return set_name + FOUR_STATS_SUFFIX; }

// Each list must already have the length its count implies, min(count, capacity). The encoder does
// not check this, and a list of another length would shift everything the decoder reads after it.
std::string encode_four_stats(const FourStats& stats) {
  std::string body;
  for (const FourSideStats& side : stats.side) {
    for (std::uint64_t n : side.classes) binary::put64(body, n);
    for (std::uint64_t n : side.placements) binary::put64(body, n);
    put_squares(body, side.longest_wins);
    put_squares(body, side.longest_losses);
    for (int c = 1; c < FOUR_CODES; ++c) put_squares(body, side.samples[c]);
  }
  std::string header(FOUR_STATS_MAGIC, sizeof FOUR_STATS_MAGIC);
  binary::put32(header, FOUR_STATS_VERSION);
  binary::put32(header, FOUR_STATS_HEADER_SIZE);
  std::string name = stats.name;
  // Pads with zero bytes to the fixed width, and would cut a longer name; the decoder insists on
  // this padding.
  name.resize(NAME_SIZE, '\0');
  header += name;
  binary::put64(header, stats.per_side);
  binary::put32(header, FOUR_LISTED);
  binary::put32(header, FOUR_SAMPLES);
  binary::put64(header, body.size());
  binary::put64(header, sum_of(body.data(), body.size()));
  // The header sums itself last, over the 64 bytes written so far (8 + 4 + 4 + 16 + 8 + 4 + 4 + 8
  // + 8); these 8 bytes bring it to 72.
  binary::put64(header, sum_of(header.data(), header.size()));
  return header + body;
}

bool decode_four_stats(const std::string& bytes, const std::string& expected_name,
                       std::uint64_t expected_per_side, FourStats& stats, std::string& error) {
  auto fail = [&](const std::string& what) {
    error = what;
    return false;
  };
  const auto* h = reinterpret_cast<const unsigned char*>(bytes.data());
  // Must come first: the checks below read at fixed offsets within the header.
  if (bytes.size() < static_cast<std::size_t>(FOUR_STATS_HEADER_SIZE)) return fail("too short");
  if (std::memcmp(h, FOUR_STATS_MAGIC, sizeof FOUR_STATS_MAGIC) != 0)
    return fail("not the figures of a four-man set");
  if (binary::get(h + 64, 8) != sum_of(h, 64)) return fail("header check sum wrong");
  // The two list capacities are compared as well, because the lengths of the lists are derived
  // from them: a file written with others would be cut up wrongly.
  if (binary::get(h + 8, 4) != FOUR_STATS_VERSION ||
      binary::get(h + 12, 4) != static_cast<std::uint64_t>(FOUR_STATS_HEADER_SIZE) ||
      binary::get(h + 40, 4) != static_cast<std::uint64_t>(FOUR_LISTED) ||
      binary::get(h + 44, 4) != static_cast<std::uint64_t>(FOUR_SAMPLES))
    return fail("unknown version or layout");
  // A name of the full 16 bytes has no terminator, hence the bounded length.
  const std::string name(reinterpret_cast<const char*>(h + 16),
                         strnlen(reinterpret_cast<const char*>(h + 16), NAME_SIZE));
  for (std::size_t k = name.size(); k < NAME_SIZE; ++k)
    if (h[16 + k] != 0) return fail("unknown version or layout");
  if (name != expected_name) return fail("holds set " + name + ", not " + expected_name);
  bool exchanged = false;
  const int id = four::find_four_set(name, exchanged);
  if (id < 0 || exchanged) return fail("no four-man set " + name);
  const four::FourSet& set = four::four_sets()[id];
  const std::uint64_t per_side = binary::get(h + 32, 8);
  if (per_side != expected_per_side) return fail("wrong number of places");
  const std::uint64_t body_size = binary::get(h + 48, 8);
  // The size was checked to be at least that of the header, so the subtraction cannot wrap.
  if (body_size != bytes.size() - FOUR_STATS_HEADER_SIZE) return fail("size does not match its header");
  Reader in{h + FOUR_STATS_HEADER_SIZE, static_cast<std::size_t>(body_size)};
  if (binary::get(h + 56, 8) != sum_of(in.data, in.size)) return fail("check sum wrong");

  // Pawns have a direction, which leaves only the left-right mirror; without them all 8 symmetries
  // of the square board apply.
  const int symmetries = set.pawns() > 0 ? 2 : 8;
  // Reads n positions from the cursor into `list`. Each must be possible for this set: squares
  // below 64, no pawn on the first or last rank (only 8 to 55 pass), and no two men on one square.
  // The callers cap n through listed(), so the counts in a file cannot make the resize large.
  auto squares = [&](std::size_t n, std::vector<FourSquares>& list) {
    list.resize(n);
    for (FourSquares& s : list) {
      const unsigned char* p;
      if (!in.take(s.size(), p)) return false;
      std::memcpy(s.data(), p, s.size());
      for (int k = 0; k < four::MEN; ++k) {
        if (s[k] >= 64) return false;
        if (set.type[k] == four::PAWN && (s[k] < 8 || s[k] >= 56)) return false;
        for (int j = 0; j < k; ++j)
          if (s[j] == s[k]) return false;
      }
    }
    return true;
  };
  // Filled apart from `stats`, which is assigned only once everything has passed: a failed decode
  // leaves the caller's figures as they were.
  FourStats out;
  out.name = name;
  out.per_side = per_side;
  for (int side = 0; side < 2; ++side) {
    FourSideStats& s = out.side[side];
    for (auto* counts : {&s.classes, &s.placements})
      for (std::uint64_t& n : *counts) {
        const unsigned char* p;
        if (!in.take(8, p)) return fail("too short");
        n = binary::get(p, 8);
      }
    std::uint64_t total = 0;
    for (int c = 0; c < FOUR_CODES; ++c) {
      // For example, 3 classes of a set without pawns may stand for 3 to 24 placements, and 0
      // classes for exactly 0.
      const std::uint64_t k = s.classes[c], n = s.placements[c];
      // A class stands for one placement up to one for each symmetry.
      if (k > per_side || n < k || n > k * static_cast<std::uint64_t>(symmetries))
        return fail("counts that no table has");
      total += k;
    }
    if (total > per_side) return fail("more positions than places");
    // longest_win() is 0 when there is none, and classes[0] would then count the games already
    // over; the capacity of 0 makes the list empty whatever that count is. With a longest win of
    // 34 plies and 7 classes there, 7 positions are read.
    if (!squares(listed(s.classes[s.longest_win()], s.longest_win() > 0 ? FOUR_LISTED : 0),
                 s.longest_wins) ||
        !squares(listed(s.classes[s.longest_loss()], s.longest_loss() > 0 ? FOUR_LISTED : 0),
                 s.longest_losses))
      return fail("longest positions damaged");
    // Samples are drawn from placements, not classes, so it is the placements that give their
    // number: 20 placements mean 20 samples, 1000 mean 32.
    for (int c = 1; c < FOUR_CODES; ++c)
      if (!squares(listed(s.placements[c], FOUR_SAMPLES), s.samples[c]))
        return fail("sample positions damaged");
  }
  // Bytes left over are refused too, so the counts and lists account for the whole body.
  if (in.at != in.size) return fail("size does not match its counts");
  stats = std::move(out);
  return true;
}

bool read_four_stats(const std::string& path, const std::string& expected_name,
                     std::uint64_t expected_per_side, FourStats& stats, std::string& error) {
  std::uint64_t size = 0;
  const int fd = binary::open_regular(path, size, error);
  if (fd < 0) return false;
  // The figures of a set are a few tens of kilobytes; far more is no such file.
  if (size > (std::uint64_t{1} << 24)) {
    ::close(fd);
    error = path + ": too large";
    return false;
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  // The result is kept until the descriptor is closed, so that success and failure both release
  // it.
  const bool read = binary::read_at(fd, bytes.data(), bytes.size(), 0);
  ::close(fd);
  if (!read) {
    error = path + ": cannot read it";
    return false;
  }
  if (!decode_four_stats(bytes, expected_name, expected_per_side, stats, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace triodex
