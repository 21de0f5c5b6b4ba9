// The solver of sets with pawns against published figures and against a slow,
// plain reading of the rules: every position of a set, both sides to move,
// both mirror images and both orders of two Black men of one type, moves
// from the probe's move generator, values by iterating the definition ply by
// ply until nothing changes. Moves out of the set (captures, promotions, a
// double step that allows en passant) are valued from the solver's tables of
// the smaller sets, which the 1 v 1 cases check all the way down.
#include "database/dtw_file.h"
#include "generator/pawn_solver.h"
#include "generator/rules.h"
#include "generator/generator.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>
#include <vector>

#include "board/position.h"

namespace triodex::generator {
namespace {

int sq(const char* name) { return square_code(name[1] - '1', name[0] - 'a'); }

Position position_of(const Material::Key& set, int side, int w, int b1, int b2) {
  Position p;
  auto put = [&](int type, int colour, int square) {
    p.squares[square] = {static_cast<std::int8_t>(type), static_cast<std::int8_t>(colour)};
  };
  put(set.w, WHITE, w);
  put(set.b1, BLACK, b1);
  if (set.b2 >= 0) put(set.b2, BLACK, b2);
  p.side = side;
  return p;
}

// The value in the tables of a position of fewer men (or the game over).
int looked_up(const DtwTables& tables, const Position& p) {
  PlacedMan men[3];
  int n = 0;
  for (int s = 0; s < 64; ++s)
    if (!p.squares[s].empty()) men[n++] = {p.squares[s].type, p.squares[s].colour, s};
  return tables.value(men, n, p.side);
}

// Plain best of values for the side to move: the shortest win, else a draw,
// else the longest loss.
int best_of(const std::vector<int>& values) {
  int win = INT_MAX, loss = 0;
  bool draw = false;
  for (int v : values) {
    if (v > 0)
      win = std::min(win, v);
    else if (v == 0)
      draw = true;
    else
      loss = std::max(loss, -v);
  }
  return win != INT_MAX ? win : draw ? 0 : -loss;
}

constexpr int UNSET = INT_MIN;

// Every position of the set by iteration: index ((side * 64 + w) * 64 + b1) *
// 64 + b2, UNSET where there is no position.
std::vector<int> brute_force(const DtwTables& tables, const Material::Key& set) {
  const int b2_squares = set.b2 >= 0 ? 64 : 1;
  const int size = 2 * 64 * 64 * b2_squares;
  struct Moves {
    std::vector<int> inside;   // indices of positions of the set
    std::vector<int> outside;  // values for the mover of moves out of it
  };
  std::vector<Moves> moves(size);
  std::vector<int> value(size, UNSET);
  std::vector<char> known(size, 0);
  auto index = [&](int side, int w, int b1, int b2) {
    return ((side * 64 + w) * 64 + b1) * b2_squares + (set.b2 >= 0 ? b2 : 0);
  };
  std::vector<int> positions;
  for (int side = 0; side < 2; ++side)
    for (int w = 0; w < 64; ++w)
      for (int b1 = 0; b1 < 64; ++b1)
        for (int b2 = 0; b2 < b2_squares; ++b2) {
          if (!may_stand(set.w, w) || !may_stand(set.b1, b1) || w == b1) continue;
          if (set.b2 >= 0 && (!may_stand(set.b2, b2) || b2 == w || b2 == b1)) continue;
          const int i = index(side, w, b1, b2);
          positions.push_back(i);
          const Position p = position_of(set, side, w, b1, b2);
          const std::vector<Move> list = legal_moves(p);
          if (list.empty()) {
            value[i] = DTW_NO_MOVE;
            known[i] = 1;
          }
          for (const Move& m : list) {
            Position q = play(p, m);
            bool en_passant = false;
            if (q.ep_square >= 0)
              for (const Move& r : legal_moves(q)) en_passant |= r.en_passant;
            if (!m.capture && m.promotion < 0 && !en_passant) {
              int at[3] = {-1, -1, -1};
              for (int s = 0; s < 64; ++s) {
                const Piece piece = q.squares[s];
                if (piece.empty()) continue;
                if (piece.colour == WHITE)
                  at[0] = s;
                else if (at[1] < 0 && piece.type == set.b1)
                  at[1] = s;
                else
                  at[2] = s;
              }
              moves[i].inside.push_back(index(q.side, at[0], at[1], set.b2 >= 0 ? at[2] : 0));
            } else if (en_passant) {
              // Only captures now, each out of the set.
              std::vector<int> answers;
              for (const Move& r : legal_moves(q))
                answers.push_back(dtw_of_move(looked_up(tables, play(q, r))));
              moves[i].outside.push_back(dtw_of_move(best_of(answers)));
            } else {
              moves[i].outside.push_back(dtw_of_move(looked_up(tables, q)));
            }
          }
        }
  for (int level = 1; level < 256; ++level) {
    std::vector<std::pair<int, int>> decided;
    for (int i : positions) {
      if (known[i]) continue;
      std::vector<int> values = moves[i].outside;
      bool all_known = true;
      for (int j : moves[i].inside) {
        if (known[j])
          values.push_back(dtw_of_move(value[j]));
        else
          all_known = false;
      }
      const int best = best_of(values);
      // Wins of this length can be seen now; a loss only once every move is.
      if (best == level || (all_known && best == -level)) decided.push_back({i, best});
    }
    for (const auto& [i, v] : decided) {
      value[i] = v;
      known[i] = 1;
    }
  }
  for (int i : positions)
    if (!known[i]) value[i] = 0;
  return value;
}

DtwTables& solved_for(const std::vector<Material::Key>& wanted) {
  static DtwTables tables;
  solve_sets(tables, wanted, 4, [](const SetSummary& s) {
    ASSERT_EQ(s.error, "") << material_plus_name(s.set.material());
  });
  return tables;
}

int table_value(const DtwTables& tables, const Material::Key& set, bool wtm, int w, int b1,
                int b2) {
  const int id = DtwTables::id(set);
  return tables.table(id)[tables.layout(id).place(wtm, w, b1, b2)];
}

TEST(PawnSolver, AgreesWithPublishedFigures) {
  // Plies for the side to move.
  struct Case {
    Material::Key set;
    bool wtm;
    const char *w, *b1, *b2;
    int dtw;
  } cases[] = {
      // 8/8/8/8/8/P7/8/7k b - - 0 1
      {{PAWN_MAN, KING, -1}, false, "a3", "h1", "a1", -45},
      // The same with the king to move on the other wing: the mirror image.
      {{PAWN_MAN, KING, -1}, false, "h3", "a1", "a1", -45},
      // Pawnless figures through the same solver: 8/8/K7/8/8/6b1/8/3b4 w and
      // 8/8/8/8/8/3k4/8/1R6 b.
      {{KING, BISHOP, BISHOP}, true, "a6", "g3", "d1", -47},
      {{KING, BISHOP, BISHOP}, true, "a6", "d1", "g3", -47},
      {{ROOK, KING, -1}, false, "b1", "d3", "a1", -35},
  };
  std::vector<Material::Key> wanted;
  for (const Case& c : cases) wanted.push_back(c.set);
  const DtwTables& tables = solved_for(wanted);
  for (const Case& c : cases)
    EXPECT_EQ(table_value(tables, c.set, c.wtm, sq(c.w), sq(c.b1), sq(c.b2)), c.dtw)
        << material_plus_name(c.set.material()) << " " << c.w << " " << c.b1;
}

TEST(PawnSolver, AgreesWithIterationByTheRules) {
  // One man a side with promotions, en passant and blocked pawns; two Black
  // pawns of one type; a pawn each side and a knight, with en passant both
  // ways and promotions into sets of every kind.
  const Material::Key sets[] = {{PAWN_MAN, KING, -1},
                         {PAWN_MAN, PAWN_MAN, -1},
                         {KING, PAWN_MAN, PAWN_MAN},
                         {PAWN_MAN, PAWN_MAN, KNIGHT}};
  const DtwTables& tables = solved_for({std::begin(sets), std::end(sets)});
  for (const Material::Key& set : sets) {
    const std::vector<int> brute = brute_force(tables, set);
    const int b2_squares = set.b2 >= 0 ? 64 : 1;
    long compared = 0, wrong = 0;
    for (int side = 0; side < 2; ++side)
      for (int w = 0; w < 64; ++w)
        for (int b1 = 0; b1 < 64; ++b1)
          for (int b2 = 0; b2 < b2_squares; ++b2) {
            const int v = brute[((side * 64 + w) * 64 + b1) * b2_squares + b2];
            if (v == UNSET) continue;
            ++compared;
            const int got = table_value(tables, set, side == 0, w, b1, b2);
            if (got != v && ++wrong <= 5)
              ADD_FAILURE() << material_plus_name(set.material()) << " side " << side << " squares "
                            << w << " " << b1 << " " << b2 << ": solver " << got << ", iteration "
                            << v;
          }
    EXPECT_EQ(wrong, 0) << material_plus_name(set.material());
    EXPECT_GT(compared, 2 * 24 * 48) << material_plus_name(set.material());
  }
}

TEST(PawnSolver, OneManAgainstAPawnIsThePawnsSetWithColoursExchanged) {
  // X v P and P v X are solved apart; they must be each other's images.
  std::vector<Material::Key> wanted;
  for (int x = 0; x < ALL_MAN_TYPES; ++x) {
    wanted.push_back({x, PAWN_MAN, -1});
    wanted.push_back({PAWN_MAN, x, -1});
  }
  const DtwTables& tables = solved_for(wanted);
  for (int x = 0; x < ALL_MAN_TYPES; ++x)
    for (int side = 0; side < 2; ++side)
      for (int w = 0; w < 64; ++w)
        for (int b = 8; b < 56; ++b) {
          if (w == b || !may_stand(x, w)) continue;
          const int direct = table_value(tables, {x, PAWN_MAN, -1}, side == 0, w, b, 0);
          const int image = table_value(tables, {PAWN_MAN, x, -1}, side == 1, b ^ 56, w ^ 56, 0);
          ASSERT_EQ(direct, image) << x << " " << side << " " << w << " " << b;
        }
}

TEST(PawnSolver, ADepthBeyondTheLimitIsAnErrorNamingAPosition) {
  // P v K's longest is the published loss in 45: a limit of 44 refuses it,
  // 45 holds it.
  const Material::Key set{PAWN_MAN, KING, -1};
  DtwTables tables;
  std::vector<Material::Key> needed;
  for (int id : dependencies(set)) needed.push_back(all_sets()[id]);
  solve_sets(tables, needed, 2, [](const SetSummary&) {});
  const SetSummary refused = solve_set(tables, set, false, 44);
  EXPECT_EQ(refused.error.rfind("set PvK: a value beyond 44 plies, at P", 0), 0u) << refused.error;
  EXPECT_TRUE(tables.table(DtwTables::id(set)).empty());
  const SetSummary held = solve_set(tables, set, false, 45);
  EXPECT_EQ(held.error, "");
  EXPECT_EQ(held.longest_loss, 45);
}

TEST(PawnSolver, PawnlessSetsAgreeWithTheDepthToWinFile) {
  // Two solvers written apart, on two move generators: every pawnless
  // position of the generic solver against TRIODEXW.DTW as written, and its
  // longest wins, losses and capture-free stretches against the summary's.
  const TwoManTables two = solve_two_man();
  const std::vector<SectionSolution> all =
      solve_all(two, 4, [](const SectionSolution&) {});
  testing::TempDir dir;
  dir.write(dtw_filename, dtw_file_bytes(two, all));
  DtwFile file;
  std::string error;
  ASSERT_TRUE(file.open(dir.file(dtw_filename), error)) << error;

  DtwTables tables;
  std::vector<Material::Key> pairs;
  for (int w = 0; w < MAN_TYPES; ++w)
    for (int b = 0; b < MAN_TYPES; ++b) pairs.push_back({w, b, -1});
  solve_sets(tables, pairs, 4, [](const SetSummary&) {});
  for (const Material::Key& pair : pairs) {
    const SetLayout& layout = tables.layout(DtwTables::id(pair));
    for (int p = 0; p < layout.size(); ++p) {
      const SetLayout::Squares s = layout.squares(p);
      if (s.w == s.b1) continue;
      ASSERT_EQ(tables.table(DtwTables::id(pair))[p],
                file.two_man(pair.w, pair.b1, s.wtm, s.w, s.b1))
          << placed_text(pair, s);
    }
  }
  // The sections lead only into the pairs: side by side, stretches included.
  std::vector<SetSummary> summaries(all.size());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (size_t k = t; k < all.size(); k += 4)
        summaries[k] = solve_set(tables, {all[k].w_man, all[k].b1_man, all[k].b2_man}, true);
    });
  for (auto& t : threads) t.join();
  for (size_t k = 0; k < all.size(); ++k) {
    const SetSummary& mine = summaries[k];
    std::vector<std::int8_t> wtm, btm;
    ASSERT_TRUE(file.read_section(mine.set.w, mine.set.b1, mine.set.b2, wtm, btm, error)) << error;
    const SetLayout& layout = tables.layout(DtwTables::id(mine.set));
    long wrong = 0;
    for (int p = 0; p < layout.size(); ++p) {
      const SetLayout::Squares s = layout.squares(p);
      if (s.w == s.b1 || s.w == s.b2 || s.b1 == s.b2) continue;
      const int theirs = (s.wtm ? wtm : btm)[PlaceTable::place(s.b1, s.b2, s.w)];
      const int ours = tables.table(DtwTables::id(mine.set))[p];
      if (ours != theirs && ++wrong <= 3)
        ADD_FAILURE() << placed_text(mine.set, s) << ": " << ours << " here, " << theirs
                      << " in the file";
    }
    EXPECT_EQ(wrong, 0) << material_plus_name(mine.set.material());
    const DtwFigures& f = all[k].dtw.figures;
    EXPECT_EQ(mine.longest_win, f.win.value) << material_plus_name(mine.set.material());
    EXPECT_EQ(mine.longest_loss, f.loss.value) << material_plus_name(mine.set.material());
    EXPECT_EQ(mine.longest_quiet, f.quiet.value) << material_plus_name(mine.set.material());
  }
}

}  // namespace
}  // namespace triodex::generator
