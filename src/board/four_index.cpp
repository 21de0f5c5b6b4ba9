/*
 * Numbers four-man positions. The catalogue holds each set once and keys both colour arrangements
 * to it; arrange() puts a position's men in the set's order, and a FourIndex turns their squares
 * into a place, a mixed-radix number with one digit for each group of identical men, the lead
 * group's digit weighing most. canonical() keeps the smallest place among the images that bring
 * the lead onto his squares; decode() splits the digits again and accepts a place only when
 * canonical() gives it back. The square tables and the catalogue are built on first use and only
 * read afterwards.
 */
#include "board/four_index.h"

#include <algorithm>
#include <unordered_map>

namespace triodex::four {

namespace {

// A man's letter by type (material.h's); the order of men in the files'
// names of sets, K Q R B N P.
constexpr const char* letters = all_man_letters;
constexpr int by_rank[TYPES] = {KING, QUEEN, ROOK, BISHOP, KNIGHT, PAWN};

constexpr int row_of(int s) { return s >> 3; }
constexpr int col_of(int s) { return s & 7; }
constexpr bool in_triangle(int s) { return col_of(s) <= 3 && row_of(s) <= col_of(s); }

// Squares of a group: pawns stand on ranks 2 to 7.
constexpr int domain(int type) { return type == PAWN ? 48 : 64; }
constexpr int first_square(int type) { return type == PAWN ? 8 : 0; }

// Each division is exact, since r is itself a binomial after every step: for n = 64, k = 2 it goes
// 1, 64, 64 * 63 / 2 = 2016.
constexpr std::uint64_t binomial(int n, int k) {
  std::uint64_t r = 1;
  for (int i = 0; i < k; ++i) r = r * static_cast<std::uint64_t>(n - i) / static_cast<std::uint64_t>(i + 1);
  return r;
}
// The number of pairs whose higher square is below b, so a + c2(b) numbers the pairs a < b without
// gaps: (0,1) is 0, (0,2) is 1, (1,2) is 2.
constexpr std::uint32_t c2(std::uint32_t b) { return b * (b - 1) / 2; }
// Likewise the triples whose highest square is below c: (0,1,2) is 0 and (0,1,3) is 1.
constexpr std::uint32_t c3(std::uint32_t c) { return c * (c - 1) * (c - 2) / 6; }

struct Tables {
  // For each square, the symmetries that take it onto the triangle a1-d1-d4:
  // one, or on the long diagonals two (the second adds the a1-h8 reflection).
  int to_triangle[64][2];
  int to_triangle_count[64];
  int triangle_code[64];
  int triangle_square[10];
  int sym[8][64];
  // Combinations of 2 and 3 squares of 48 and 64, by rank, packed 6 bits a
  // square, lowest first.
  std::vector<std::uint32_t> pairs[2], triples[2];
  Tables() {
    for (int g = 0; g < 8; ++g)
      for (int s = 0; s < 64; ++s) {
        int r = row_of(s), c = col_of(s);
        // The reflection must come before the mirrors, as the two do not commute: symmetry 5 takes
        // b1 to a2 and then to h2.
        if (g & 4) std::swap(r, c);
        if (g & 1) c = 7 - c;
        if (g & 2) r = 7 - r;
        sym[g][s] = r * 8 + c;
      }
    int n = 0;
    for (int s = 0; s < 64; ++s) {
      // Off the triangle the code stays -1. On it the codes rise with the square: a1 to d1 are 0
      // to 3, b2 to d2 are 4 to 6, c3 and d3 are 7 and 8, d4 is 9.
      triangle_code[s] = -1;
      if (in_triangle(s)) {
        triangle_code[s] = n;
        triangle_square[n++] = s;
      }
      to_triangle_count[s] = 0;
      for (int g = 0; g < 8; ++g)
        if (in_triangle(sym[g][s])) to_triangle[s][to_triangle_count[s]++] = g;
    }
    // Filled by the same formulas that group_code() uses, so group_squares() inverts a code with
    // one look-up. Index 0 is the pawns' 48 squares, and a change to either side of this must be
    // made to both.
    for (int d = 0; d < 2; ++d) {
      const int size = d == 0 ? 48 : 64;
      pairs[d].resize(binomial(size, 2));
      triples[d].resize(binomial(size, 3));
      for (int b = 1; b < size; ++b)
        for (int a = 0; a < b; ++a) pairs[d][a + c2(b)] = static_cast<std::uint32_t>(a | b << 6);
      for (int c = 2; c < size; ++c)
        for (int b = 1; b < c; ++b)
          for (int a = 0; a < b; ++a)
            triples[d][a + c2(b) + c3(c)] = static_cast<std::uint32_t>(a | b << 6 | c << 12);
    }
  }
};

// Inlined: its guard is one test, its call would be in every hot path.
[[gnu::always_inline]] inline const Tables& tables() {
  static const Tables t;
  return t;
}

// A side's men as counts by type.
using Counts = std::array<int, TYPES>;

// Two bits a count, enough for the three men a side of a catalogued set has at most. Four alike of
// one colour carry into the next digit, which leaves a key that no set has.
std::uint32_t key_of(const Counts& w, const Counts& b) {
  std::uint32_t k = 0;
  for (int t = 0; t < TYPES; ++t) k = k * 4 + static_cast<std::uint32_t>(w[t]);
  for (int t = 0; t < TYPES; ++t) k = k * 4 + static_cast<std::uint32_t>(b[t]);
  return k;
}

// A side as its part of a set's name, K Q R B N P: of two pairs, the one
// that comes first plays White.
std::string side_text(const Counts& c) {
  std::string s;
  for (int t : by_rank) s.append(static_cast<size_t>(c[t]), letters[t]);
  return s;
}

FourSet make_set(const Counts& w, const Counts& b) {
  FourSet set;
  // Groups White first, K Q R B N P; a man alone of his kind leads.
  struct Group {
    int type, colour, count;
  };
  std::vector<Group> groups;
  for (int colour = 0; colour < 2; ++colour)
    for (int t : by_rank) {
      const int count = (colour == 0 ? w : b)[t];
      if (count > 0) groups.push_back({t, colour, count});
    }
  auto lead = std::find_if(groups.begin(), groups.end(), [](const Group& g) { return g.count == 1; });
  // Rotating only the front part keeps the other groups in order: KK v QP becomes Q, KK, P. With
  // no man alone the set is two pairs, so a lead group has one or two men and never three.
  if (lead != groups.end()) std::rotate(groups.begin(), lead, lead + 1);
  int k = 0;
  for (const Group& g : groups) {
    set.group_first[set.groups] = k;
    set.group_count[set.groups] = g.count;
    ++set.groups;
    for (int i = 0; i < g.count; ++i, ++k) {
      set.type[k] = g.type;
      set.colour[k] = g.colour;
    }
  }
  return set;
}

struct Catalogue {
  std::vector<FourSet> sets;
  std::unordered_map<std::uint32_t, SetOf> by_key;
  Catalogue() {
    // Every multiset of men for a side, as counts.
    std::vector<Counts> sides[4];
    for (int a = 0; a < TYPES; ++a) {
      Counts c{};
      ++c[a];
      sides[1].push_back(c);
      for (int b = a; b < TYPES; ++b) {
        Counts d = c;
        ++d[b];
        sides[2].push_back(d);
        for (int e = b; e < TYPES; ++e) {
          Counts f = d;
          ++f[e];
          sides[3].push_back(f);
        }
      }
    }
    // Three against one gives 56 * 6 = 336 sets; two against two, with j starting at i so that
    // each couple of pairs comes once, gives 21 * 22 / 2 = 231. Together they are the 567.
    std::vector<std::pair<Counts, Counts>> all;
    for (const Counts& w : sides[3])
      for (const Counts& b : sides[1]) all.push_back({w, b});
    for (size_t i = 0; i < sides[2].size(); ++i)
      for (size_t j = i; j < sides[2].size(); ++j) {
        // The pair whose name comes first plays White.
        const Counts& x = sides[2][i];
        const Counts& y = sides[2][j];
        // Compared as text, so the alphabet decides and not the strength of the men: BN comes
        // before KQ and plays White.
        if (side_text(x) <= side_text(y)) all.push_back({x, y});
        else all.push_back({y, x});
      }
    auto pawns = [](const std::pair<Counts, Counts>& p) { return p.first[PAWN] + p.second[PAWN]; };
    // Stable, so that sets with equally many pawns keep the order built above and the ids are the
    // same on every run. A promotion leads to a set with a smaller id.
    std::stable_sort(all.begin(), all.end(),
                     [&](const auto& a, const auto& b) { return pawns(a) < pawns(b); });
    for (const auto& [w, b] : all) {
      const int id = static_cast<int>(sets.size());
      sets.push_back(make_set(w, b));
      by_key[key_of(w, b)] = {id, false};
      // emplace leaves an existing key alone: for a set such as KQ v KQ both keys are one, and it
      // must stay marked as not exchanged.
      by_key.emplace(key_of(b, w), SetOf{id, true});
    }
  }
};

const Catalogue& catalogue() {
  static const Catalogue c;
  return c;
}

}  // namespace

int symmetry(int g, int square) { return tables().sym[g][square]; }

int FourSet::pawns() const {
  int n = 0;
  for (int t : type) n += t == PAWN;
  return n;
}

Material FourSet::material() const {
  Material set;
  for (int k = 0; k < MEN; ++k) set.men[colour[k]].push_back(type[k]);
  return set;
}

std::string FourSet::name() const {
  Material set;
  // The men are gathered by rank again because make_set() may have moved a lone man to the front:
  // KKQ v R is stored as Q, KK, R.
  for (int side : {WHITE, BLACK})
    for (int t : by_rank)
      for (int k = 0; k < MEN; ++k)
        if (colour[k] == side && type[k] == t) set.men[side].push_back(t);
  return material_name(set);
}

const std::vector<FourSet>& four_sets() { return catalogue().sets; }

int find_four_set(const std::string& name, bool& exchanged) {
  Material set;
  if (!parse_material(name, set, MEN) || set.count() != MEN) return -1;
  Counts c[2]{};
  for (int side : {WHITE, BLACK})
    for (int t : set.men[side]) ++c[side][t];
  const auto& m = catalogue().by_key;
  const auto it = m.find(key_of(c[0], c[1]));
  if (it == m.end()) return -1;
  // Written only on success; after -1 the caller's value is unchanged.
  exchanged = it->second.exchanged;
  return it->second.id;
}

SetOf set_of(const Man* men) {
  Counts c[2]{};
  for (int k = 0; k < MEN; ++k) {
    // Both fields index the counts below, so they are checked first. The mask leaves something for
    // any colour but 0 and 1, negative ones included.
    if (men[k].type < 0 || men[k].type >= TYPES || (men[k].colour & ~1) != 0) return {};
    ++c[men[k].colour][men[k].type];
  }
  const auto& m = catalogue().by_key;
  const auto it = m.find(key_of(c[0], c[1]));
  return it == m.end() ? SetOf{} : it->second;
}

SetOf arrange(const Man* men, int* squares) {
  const SetOf s = set_of(men);
  if (s.id < 0) return s;
  const FourSet& set = four_sets()[s.id];
  bool used[MEN] = {};
  for (int k = 0; k < MEN; ++k)
    for (int j = 0; j < MEN; ++j) {
      // An exchange flips the colour here and the rank below: xor 56 takes a1 (0) to a8 (56). The
      // side to move is not known here, so the caller has to flip it.
      const int colour = s.exchanged ? 1 - men[j].colour : men[j].colour;
      if (used[j] || men[j].type != set.type[k] || colour != set.colour[k]) continue;
      // Identical men must each fill a slot of their own. Which one takes which does not matter,
      // as the place ignores the order within a group.
      used[j] = true;
      squares[k] = s.exchanged ? men[j].square ^ 56 : men[j].square;
      break;
    }
  return s;
}

FourIndex::FourIndex(const FourSet& set) : set_(set), pawns_(set.pawns() > 0) {
  for (int g = set.groups - 1; g >= 0; --g) {
    const int type = set.type[set.group_first[g]];
    const int count = set.group_count[g];
    std::uint64_t codes;
    if (g == 0) {
      // Half the lead's squares with pawns, 32 or 24 for a pawn, else the ten of the triangle. A
      // second lead man may stand anywhere in his domain, so a pair without pawns has 10 * 64 =
      // 640 codes, in which the order of the two counts.
      const std::uint64_t region = pawns_ ? static_cast<std::uint64_t>(domain(type) / 2) : 10;
      codes = count == 1 ? region : region * static_cast<std::uint64_t>(domain(type));
    } else {
      codes = binomial(domain(type), count);
    }
    radix_[g] = codes;
  }
  std::uint64_t w = 1;
  // The last group gets weight 1, so neighbouring places differ in that group first, which walk()
  // relies on. For Q, KK, R the weights are 2016 * 64, 64 and 1, and one side has 10 * 2016 * 64 =
  // 1290240 places.
  for (int g = set.groups - 1; g >= 0; --g) {
    weight_[g] = w;
    w *= radix_[g];
  }
  per_side_ = w;
  for (int g = 0; g < set.groups; ++g)
    for (int i = 0; i < set.group_count[g]; ++i) {
      const int first = set.group_first[g];
      mover_[first + i] = {first, set.group_count[g], first_square(set.type[first]), weight_[g]};
    }
  // For a lead pair the tables below stay zero, so canonical() takes the long way for every
  // position of such a set.
  if (set.group_count[0] == 1) {
    const Tables& t = tables();
    const int base = first_square(set.type[0]);
    for (int s = 0; s < 64; ++s) {
      // Without pawns the single symmetry must also be the identity, which leaves b1, c1, d1, c2,
      // d2 and d3.
      plain_lead_[s] = pawns_ ? col_of(s) < 4
                              : (t.to_triangle_count[s] == 1 && t.to_triangle[s][0] == 0);
      if (plain_lead_[s])
        lead_code_[s] = pawns_ ? (row_of(s) - base / 8) * 4 + col_of(s) : t.triangle_code[s];
      diagonal_lead_[s] = !pawns_ && in_triangle(s) && row_of(s) == col_of(s);
    }
  }
}

[[gnu::always_inline]] inline std::uint64_t FourIndex::group_code(int g, const int* sq) const {
  const int first = set_.group_first[g];
  const int type = set_.type[first];
  const int base = first_square(type);
  if (g == 0) {
    // The lead must already stand on his squares, as the -1 of other squares would become a huge
    // code. A lead pawn on c3 (18) has code (2 - 1) * 4 + 2 = 6.
    const int s = sq[first];
    const std::uint64_t lead = pawns_ ? static_cast<std::uint64_t>((row_of(s) - base / 8) * 4 + col_of(s))
                                      : static_cast<std::uint64_t>(tables().triangle_code[s]);
    return set_.group_count[0] == 1 ? lead
                                    : lead * static_cast<std::uint64_t>(domain(type)) +
                                          static_cast<std::uint64_t>(sq[first + 1] - base);
  }
  if (set_.group_count[g] == 1) return static_cast<std::uint64_t>(sq[first] - base);
  if (set_.group_count[g] == 2) {
    const auto a = static_cast<std::uint32_t>(sq[first] - base);
    const auto b = static_cast<std::uint32_t>(sq[first + 1] - base);
    // Sorted first, so that two identical men give one code whichever is named first.
    return a < b ? a + c2(b) : b + c2(a);
  }
  std::uint32_t v[3] = {static_cast<std::uint32_t>(sq[first] - base),
                        static_cast<std::uint32_t>(sq[first + 1] - base),
                        static_cast<std::uint32_t>(sq[first + 2] - base)};
  if (v[0] > v[1]) std::swap(v[0], v[1]);
  if (v[1] > v[2]) std::swap(v[1], v[2]);
  if (v[0] > v[1]) std::swap(v[0], v[1]);
  return v[0] + c2(v[1]) + c3(v[2]);
}

std::uint64_t FourIndex::place_of(const int* sq) const {
  std::uint64_t place = 0;
  for (int g = 0; g < set_.groups; ++g) place += group_code(g, sq) * weight_[g];
  return place;
}

std::uint64_t FourIndex::canonical(int side, const int* sq, int* stab) const {
  if (plain_lead_[sq[0]]) {
    // The image itself, and no other, has the lead on his squares.
    if (stab) *stab = 1;
    return static_cast<std::uint64_t>(side) * per_side_ + place_of(sq);
  }
  // A copy, because canonical_image() overwrites the squares it is given.
  int image[MEN] = {sq[0], sq[1], sq[2], sq[3]};
  return canonical_image(side, image, stab);
}

std::uint64_t FourIndex::canonical_image(int side, int* sq, int* stab) const {
  if (plain_lead_[sq[0]]) {
    if (stab) *stab = 1;
    return static_cast<std::uint64_t>(side) * per_side_ + place_of(sq);
  }
  const Tables& t = tables();
  const int lead_count = set_.group_count[0];
  std::uint64_t best = ~std::uint64_t{0};
  int hits = 0;
  int image[MEN], best_image[MEN];
  // Maps all four men by symmetry g. When the second man of a lead pair is the one brought onto
  // the lead's squares, he must also move into the first slot, which is where group_code() looks
  // for the lead.
  auto offer = [&](int g, int first) {
    for (int k = 0; k < MEN; ++k) image[k] = t.sym[g][sq[k]];
    if (first == 1) std::swap(image[0], image[1]);
    const std::uint64_t p = place_of(image);
    if (p < best) {
      best = p;
      // Images that tie for the smallest place differ by a symmetry that maps the position onto
      // itself, so the ties count those symmetries. A smaller place starts the count again.
      hits = 1;
      for (int k = 0; k < MEN; ++k) best_image[k] = image[k];
    } else if (p == best) {
      ++hits;
    }
  };
  for (int first = 0; first < lead_count; ++first) {
    const int s = sq[first];
    if (pawns_) {
      // Exactly one of the two symmetries puts a man on files a-d, so each lead man makes one
      // offer.
      offer(col_of(s) >= 4 ? 1 : 0, first);
    } else {
      // A lead on e4 is offered under symmetries 1 and 6, which both take him to d4; the other men
      // then decide which place is smaller.
      for (int k = 0; k < t.to_triangle_count[s]; ++k) offer(t.to_triangle[s][k], first);
    }
  }
  for (int k = 0; k < MEN; ++k) sq[k] = best_image[k];
  if (stab) *stab = hits;
  return static_cast<std::uint64_t>(side) * per_side_ + best;
}

void FourIndex::group_squares(int g, std::uint64_t code, int* sq) const {
  const Tables& t = tables();
  const int first = set_.group_first[g];
  const int type = set_.type[first];
  const int base = first_square(type);
  const int d = domain(type) == 48 ? 0 : 1;
  if (g == 0) {
    const int count = set_.group_count[0];
    // A pair's code splits by the domain: 133 = 2 * 64 + 5 puts the first man on c1, triangle code
    // 2, and the second on f1, square 5.
    const std::uint64_t lead = count == 1 ? code : code / static_cast<std::uint64_t>(domain(type));
    if (pawns_) sq[first] = static_cast<int>(lead / 4) * 8 + base + static_cast<int>(lead % 4);
    else sq[first] = t.triangle_square[lead];
    if (count == 2) sq[first + 1] = static_cast<int>(code % static_cast<std::uint64_t>(domain(type))) + base;
  } else if (set_.group_count[g] == 1) {
    sq[first] = static_cast<int>(code) + base;
  } else if (set_.group_count[g] == 2) {
    const std::uint32_t v = t.pairs[d][code];
    sq[first] = static_cast<int>(v & 63) + base;
    sq[first + 1] = static_cast<int>(v >> 6 & 63) + base;
  } else {
    const std::uint32_t v = t.triples[d][code];
    sq[first] = static_cast<int>(v & 63) + base;
    sq[first + 1] = static_cast<int>(v >> 6 & 63) + base;
    sq[first + 2] = static_cast<int>(v >> 12 & 63) + base;
  }
}

bool FourIndex::decode(std::uint64_t place, int* sq, int& side, int* stab) const {
  // `place` must be below twice per_side_; the upper half is Black to move.
  side = place >= per_side_ ? 1 : 0;
  const std::uint64_t p = place - static_cast<std::uint64_t>(side) * per_side_;
  std::uint64_t rest = p;
  for (int g = 0; g < set_.groups; ++g) {
    // The weights fall from group to group, so each division takes off the leading digit and the
    // remainder holds the rest.
    const std::uint64_t code = rest / weight_[g];
    rest %= weight_[g];
    group_squares(g, code, sq);
  }
  // This has to come before canonical(), which expects the men on different squares. The squares
  // are written even when the answer is false.
  for (int a = 0; a < MEN; ++a)
    for (int b = a + 1; b < MEN; ++b)
      if (sq[a] == sq[b]) return false;
  // Turns down the larger of two mirror images, such as those of a lead on the diagonal a1-d4, so
  // each position is accepted at one place only.
  return canonical(side, sq, stab) == place;
}

}  // namespace triodex::four
