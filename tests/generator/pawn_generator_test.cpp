// The pawn file as triodex-gen writes it, proved by the verifier, and the
// verifier against tables damaged in chosen ways: each fault is named with
// its set and position.
#include "generator/pawn_generator.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "database/dtw_file.h"
#include "database/pawn_file.h"
#include "generator/generator.h"
#include "support/fixture.h"

namespace triodex::generator {
namespace {

using testing::TempDir;

// The whole database solved once: the depth-to-win file's bytes and the
// tables with pawns.
struct Solved {
  std::string dtw_bytes;
  PawnRun pawns;
  Solved() {
    const TwoManTables two = solve_two_man();
    const auto all = solve_all(two, default_threads(), [](const SectionSolution&) {});
    dtw_bytes = dtw_file_bytes(two, all);
    StringSink screen;
    Output out(&screen, nullptr);
    EXPECT_TRUE(solve_pawn_sets(two, all, default_threads(), pawns, out)) << screen.text();
  }
};
const Solved& solved() {
  static const Solved s;
  return s;
}

// A directory with the depth-to-win file and the pawn file of `tables`.
void write_database(const TempDir& dir, const DtwTables& tables) {
  dir.write(dtw_filename, solved().dtw_bytes);
  dir.write(pawn_filename, pawn_file_bytes(tables));
}

TEST(PawnVerifier, ProvesEveryPositionOfTheWrittenFile) {
  TempDir dir;
  write_database(dir, solved().pawns.tables);
  long positions = 0;
  EXPECT_EQ(verify_pawn_file(dir.path(), default_threads(), positions), "");
  // Every place where the men stand on distinct squares: both orders of two
  // Black men of one type, both sides to move.
  long expected = 0;
  for (const Material::Key& set : stored_pawn_sets()) {
    const SetLayout layout(set);
    for (int p = 0; p < layout.size(); ++p) {
      const SetLayout::Squares s = layout.squares(p);
      expected += s.w != s.b1 && (set.b2 < 0 || (s.w != s.b2 && s.b1 != s.b2));
    }
  }
  EXPECT_EQ(positions, expected);
}

struct Damage {
  const char* what;
  Material::Key set;
  std::function<bool(int place, int value, const SetLayout::Squares& s)> pick;
  std::function<int(int value)> change;
  enum Found { BY_MOVES, BY_EXCHANGE, NO_POSITION } found = BY_MOVES;
};

TEST(PawnVerifier, NamesEachDamageWithItsSetAndPosition) {
  const Material::Key P_K{PAWN_MAN, KING, -1}, K_PP{KING, PAWN_MAN, PAWN_MAN},
      P_PN{PAWN_MAN, PAWN_MAN, KNIGHT};
  const Damage damages[] = {
      {"a win two plies longer", P_K, [](int, int v, auto) { return v > 0; },
       [](int v) { return v + 2; }},
      {"a loss two plies shorter", P_PN, [](int, int v, auto) { return v < -2; },
       [](int v) { return v + 2; }},
      {"a draw made a win", K_PP,
       [](int, int v, auto s) { return v == 0 && s.w != s.b1 && s.w != s.b2 && s.b1 != s.b2; },
       [](int) { return 2; }},
      {"a blocked pawn's win made a draw", P_K, [](int, int v, auto) { return v == DTW_NO_MOVE; },
       [](int) { return 0; }},
      {"one order of two Black pawns changed", K_PP,
       [](int, int v, auto s) { return v < 0 && s.b1 > s.b2; }, [](int v) { return v - 2; },
       Damage::BY_EXCHANGE},
      {"a value where two men share a square", P_K, [](int, int, auto s) { return s.w == s.b1; },
       [](int) { return 1; }, Damage::NO_POSITION},
  };
  for (const Damage& d : damages) {
    DtwTables tables = solved().pawns.tables;
    const int id = DtwTables::id(d.set);
    const SetLayout& layout = tables.layout(id);
    std::vector<std::int8_t>& table = tables.table(id);
    int place = 0;
    while (place < layout.size() && !d.pick(place, table[place], layout.squares(place))) ++place;
    ASSERT_LT(place, layout.size()) << d.what;
    const int before = table[place];
    table[place] = static_cast<std::int8_t>(d.change(before));
    TempDir dir;
    write_database(dir, tables);
    long positions = 0;
    const std::string fault =
        d.found == Damage::NO_POSITION
            ? "a value where no position is"
            : placed_text(d.set, layout.squares(place)) + " holds " +
                  std::to_string(d.change(before)) +
                  (d.found == Damage::BY_MOVES ? ", its moves give "
                                               : ", the same with the Black men exchanged ") +
                  std::to_string(before);
    EXPECT_EQ(
        verify_pawn_file(dir.path(), default_threads(), positions),
        dir.file(pawn_filename) + ": set " + material_plus_name(d.set.material()) + ": " + fault)
        << d.what;
  }
}

}  // namespace
}  // namespace triodex::generator
