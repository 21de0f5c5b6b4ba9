#include "api/classes.h"

#include <algorithm>
#include <array>

#include "board/types.h"

namespace triodex::api {

namespace {

using SquareMap = std::array<std::array<std::int8_t, 64>, SYMMETRIES>;
constexpr SquareMap build_symmetries() {
  SquareMap map{};
  for (int g = 0; g < SYMMETRIES; ++g)
    for (int sq = 0; sq < 64; ++sq) map[g][sq] = static_cast<std::int8_t>(symmetric_square(g, sq));
  return map;
}
constexpr SquareMap symmetry = build_symmetries();
static_assert(symmetry[1][square_code(0, 0)] == square_code(0, 7), "the mirror takes a1 to h1");
static_assert(symmetry[4][square_code(0, 1)] == square_code(1, 0), "the diagonal takes b1 to a2");

// The men of a set in a fixed order: White's, then Black's, each side's
// highest first, so that men of one type and colour stand side by side.
constexpr int MAX_MEN = MOST_MEN;
struct Men {
  int n = 0;
  int type[MAX_MEN] = {};
  int colour[MAX_MEN] = {};
  // Same type and colour as the man before: the two may not be told apart,
  // so only one order of their squares is a placement of its own.
  bool twin[MAX_MEN] = {};
  int symmetries = 0;
};

Men men_in_order(const Material& set) {
  Men m;
  m.symmetries = set.symmetries();
  const Material ordered = set.canonical();
  for (int colour : {WHITE, BLACK})
    for (int type : ordered.men[colour]) {
      m.type[m.n] = type;
      m.colour[m.n] = colour;
      m.twin[m.n] = m.n > 0 && m.type[m.n - 1] == type && m.colour[m.n - 1] == colour;
      ++m.n;
    }
  return m;
}

// A placement's squares as one number that orders placements: twins' squares
// sorted first, so that both orders of two twins give one key.
using Squares = std::array<int, MAX_MEN>;
int key_of(const Men& m, Squares sq) {
  for (int i = 1; i < m.n; ++i)
    if (m.twin[i] && sq[i] < sq[i - 1]) std::swap(sq[i], sq[i - 1]);
  int key = 0;
  for (int i = 0; i < m.n; ++i) key = key * 64 + sq[i];
  return key;
}

Squares image(const Men& m, const Squares& sq, int g) {
  Squares out{};
  for (int i = 0; i < m.n; ++i) out[i] = symmetry[g][sq[i]];
  return out;
}

Position position_of(const Men& m, const Squares& sq) {
  Position p;
  for (int i = 0; i < m.n; ++i)
    p.squares[sq[i]] = {static_cast<std::int8_t>(m.type[i]), static_cast<std::int8_t>(m.colour[i])};
  return p;
}

// The squares of the set's men in `p`, in the men's order (twins ascending).
Squares squares_of(const Men& m, const Position& p) {
  Squares sq{};
  bool used[64] = {};
  for (int i = 0; i < m.n; ++i)
    for (int s = 0; s < 64; ++s) {
      const Piece piece = p.squares[s];
      if (!used[s] && piece.type == m.type[i] && piece.colour == m.colour[i]) {
        sq[i] = s;
        used[s] = true;
        break;
      }
    }
  return sq;
}

}  // namespace

std::int64_t placements(const Material& set) {
  std::int64_t total = 0;
  for_each_class(set, [&](const Position&, int members) {
    total += members;
    return true;
  });
  return total;
}

void for_each_class(const Material& set,
                    const std::function<bool(const Position&, int members)>& visit) {
  const Men m = men_in_order(set);
  Squares sq{};
  bool taken[64] = {};
  bool stopped = false;
  // The first man's square leads the key unless a twin may take its place:
  // a square that a symmetry lowers can lead no class.
  auto first_square_may_lead = [&](int s) {
    if (m.n > 1 && m.twin[1]) return true;
    for (int g = 1; g < m.symmetries; ++g)
      if (symmetry[g][s] < s) return false;
    return true;
  };
  // The first placement of a class in key order stands for it; its members
  // are the distinct images, the group's order over the images equal to it.
  auto leaf = [&] {
    const int key = key_of(m, sq);
    int same = 1;
    for (int g = 1; g < m.symmetries; ++g) {
      const int k = key_of(m, image(m, sq, g));
      if (k < key) return;
      same += k == key;
    }
    stopped = !visit(position_of(m, sq), m.symmetries / same);
  };
  auto place = [&](auto& self, int i) -> void {
    if (i == m.n || i == MAX_MEN) {
      leaf();
      return;
    }
    for (int s = i > 0 && m.twin[i] ? sq[i - 1] + 1 : 0; s < 64 && !stopped; ++s) {
      if (taken[s] || !may_stand(m.type[i], s)) continue;
      if (i == 0 && !first_square_may_lead(s)) continue;
      taken[s] = true;
      sq[i] = s;
      self(self, i + 1);
      taken[s] = false;
    }
  };
  if (m.n > 0) place(place, 0);
}

std::vector<Position> class_members(const Material& set, const Position& p) {
  const Men m = men_in_order(set);
  const Squares sq = squares_of(m, p);
  std::vector<std::pair<int, Squares>> images;
  for (int g = 0; g < m.symmetries; ++g) {
    const Squares img = image(m, sq, g);
    images.emplace_back(key_of(m, img), img);
  }
  std::sort(images.begin(), images.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Position> out;
  int last = -1;
  for (const auto& [key, img] : images) {
    if (key == last) continue;
    last = key;
    out.push_back(position_of(m, img));
    out.back().side = p.side;
  }
  return out;
}

}  // namespace triodex::api
