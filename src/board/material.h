// Material sets: the men of each side, such as a rook against two knights,
// by the names users type and the names we write, which sets the database
// holds, and the symmetries of the board that keep a set's moves.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace triodex {

// The five men of types.h, then the pawn: the pawn ranks highest.
inline constexpr int PAWN_MAN = 5;
inline constexpr int ALL_MAN_TYPES = 6;
inline constexpr char all_man_letters[] = "KNBRQP";
constexpr char any_man_letter(int man) { return all_man_letters[man]; }

// Pawns stand on ranks 2 to 7 only.
constexpr bool may_stand(int man, int square) {
  return man != PAWN_MAN || (square >= 8 && square < 56);
}

// The eight symmetries of the board (mirrors and turns) as maps of squares
// coded row * 8 + column: the identity and the a-h mirror first, the only
// two that keep the moves of pawns.
inline constexpr int SYMMETRIES = 8;
constexpr int symmetric_square(int symmetry, int square) {
  const int r = square / 8, c = square % 8;
  const int images[SYMMETRIES][2] = {{r, c}, {r, 7 - c}, {7 - r, c}, {7 - r, 7 - c},
                                     {c, r}, {7 - c, 7 - r}, {c, 7 - r}, {7 - c, r}};
  return images[symmetry][0] * 8 + images[symmetry][1];
}

// The most men of a set the database holds.
inline constexpr int MOST_MEN = 3;

// The men of each side, types 0..5 of all_man_letters, in the order given;
// canonical() orders each side highest first (P, Q, R, B, N, K), the order
// in which set names are written: "RvNN", "BvRK", "PKvR".
struct Material {
  std::vector<int> men[2];  // White's, Black's

  int count() const { return static_cast<int>(men[0].size() + men[1].size()); }
  int pawns() const;
  bool has_pawn() const { return pawns() > 0; }
  Material canonical() const;
  // Both colours exchanged: Black's men become White's.
  Material exchanged() const { return {{men[1], men[0]}}; }
  // The symmetries of the board that keep the moves of the set: all eight
  // (mirrors and turns) without pawns, the a-h mirror alone with them.
  int symmetries() const { return has_pawn() ? 2 : SYMMETRIES; }
  friend bool operator==(const Material&, const Material&) = default;

  // A set of one White man against one or two Black men in three ints, its
  // Black men highest first (b2 = -1 for two men): the key of the pawn
  // tables, copied and compared by value in the solvers' and the probe's
  // inner loops, where a set held in vectors would cost an allocation.
  struct Key {
    int w = 0, b1 = 0, b2 = -1;
    constexpr int men() const { return b2 < 0 ? 2 : 3; }
    constexpr int pawns() const {
      return (w == PAWN_MAN) + (b1 == PAWN_MAN) + (b2 == PAWN_MAN);
    }
    Material material() const;
    friend constexpr bool operator==(Key, Key) = default;
  };
  // The key of a set of one White man and one or two Black men, the men in
  // the order given: canonical() first gives the key of the set.
  Key key() const;
};

// Whether the database holds a set: at least one man a side and from two to
// `most` men in all, of any kind, pawns included, either side the larger.
bool held(const Material& set, int most = MOST_MEN);

// One White man against two Black men, no pawns: the sets of the sections
// of the console's files.
bool is_section(const Material& set);

// Every set held of up to `most` men, canonical: by the number of men; of as
// many men, fewer White men first; then by White's men and then Black's,
// each side compared from its higher man, K lowest: KvK, KvN, ..., PvP,
// KvKK, KvNK, KvNN, ..., PvPP, KKvK, ... . With three men: 36 sets of one
// man a side, 126 of one against two, 126 of two against one.
std::vector<Material> held_sets(int most = MOST_MEN);

// The set of a name as users type it: each side's men as letters, side by
// side or joined by '+', the sides joined by 'v' with or without blanks:
// "RvNN", "KPvR", "K v B+B", "R v N+N". The men in the order given. False
// and the message of material_refusal() for anything else, a set the
// database does not hold among them.
bool parse_material(std::string_view text, Material& set, int most = MOST_MEN);

// What parse_material() accepts, in one message.
std::string material_refusal(int most = MOST_MEN);

// The name of a set, its men in the order given: "RvNN". canonical() first
// gives the one name of the set.
std::string material_name(const Material& set);

// The name with the second man of a side after a '+', as the database's
// files name their sections and tables: "RvN+N", "PvK".
std::string material_plus_name(const Material& set);

}  // namespace triodex
