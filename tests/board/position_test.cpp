#include "board/position.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace triodex {
namespace {

int sq(const char* name) { return square_code(name[1] - '1', name[0] - 'a'); }

Position with(std::initializer_list<std::tuple<const char*, int, int>> men, int side,
              int ep = -1) {
  Position p;
  for (const auto& [square, type, colour] : men)
    p.squares[sq(square)] = Piece{static_cast<std::int8_t>(type), static_cast<std::int8_t>(colour)};
  p.side = side;
  p.ep_square = ep;
  return p;
}

std::string uci(const Move& m) {
  std::string s = {file_letter(code_col(m.from)), rank_digit(code_row(m.from)),
                   file_letter(code_col(m.to)), rank_digit(code_row(m.to))};
  if (m.promotion >= 0) s += static_cast<char>(all_man_letters[m.promotion] + ('a' - 'A'));
  return s;
}

std::string all(const Position& p) {
  std::string s;
  for (const Move& m : legal_moves(p)) s += (s.empty() ? "" : " ") + uci(m);
  return s;
}

struct MovesCase {
  Position p;
  const char* moves;
};

const std::vector<MovesCase>& moves_cases() {
  static const std::vector<MovesCase> cases = {
      // A capture anywhere makes every quiet move illegal; both captures offered.
      {with({{"d4", QUEEN, WHITE}, {"d7", ROOK, BLACK}, {"g7", KING, BLACK}}, WHITE), "d4d7 d4g7"},
      // The rook is blocked by its own side's man and takes nothing beyond it.
      {with({{"a1", ROOK, WHITE}, {"a2", KING, WHITE}, {"h8", KNIGHT, BLACK}}, WHITE),
       "a1b1 a1c1 a1d1 a1e1 a1f1 a1g1 a1h1 a2b1 a2b2 a2a3 a2b3"},
      // A pawn on its home rank steps one or two; a blocked pawn has no move.
      {with({{"e2", PAWN_MAN, WHITE}, {"a7", PAWN_MAN, BLACK}}, WHITE), "e2e3 e2e4"},
      {with({{"e2", PAWN_MAN, WHITE}, {"e3", KING, BLACK}}, WHITE), ""},
      // Five promotions, the king among them; a capture with promotion is compulsory.
      {with({{"b7", PAWN_MAN, WHITE}, {"h1", KING, BLACK}}, WHITE),
       "b7b8k b7b8n b7b8b b7b8r b7b8q"},
      {with({{"b7", PAWN_MAN, WHITE}, {"a8", KNIGHT, BLACK}}, WHITE),
       "b7a8k b7a8n b7a8b b7a8r b7a8q"},
      // En passant is a capture, so it is the only move.
      {with({{"e5", PAWN_MAN, WHITE}, {"d5", PAWN_MAN, BLACK}}, WHITE, sq("d6")), "e5d6"},
      {with({{"e4", PAWN_MAN, BLACK}, {"d4", PAWN_MAN, WHITE}, {"a1", KING, WHITE}}, BLACK,
            sq("d3")),
       "e4d3"},
      // Slides in every direction stop at the first man, on the edge or
      // beside the mover; ordered by the square reached, not by direction.
      {with({{"d4", QUEEN, BLACK}, {"d5", ROOK, BLACK}, {"b2", KNIGHT, BLACK}, {"h1", KING, WHITE}},
            BLACK),
       "b2d1 b2d3 b2a4 b2c4 d4d1 d4g1 d4d2 d4f2 d4c3 d4d3 d4e3 d4a4 d4b4 d4c4 d4e4 d4f4 d4g4 "
       "d4h4 d4c5 d4e5 d4b6 d4f6 d4a7 d4g7 d4h8 d5a5 d5b5 d5c5 d5e5 d5f5 d5g5 d5h5 d5d6 d5d7 d5d8"},
  };
  return cases;
}

TEST(ProbePosition, MovesFollowTheRules) {
  for (const MovesCase& c : moves_cases()) EXPECT_EQ(all(c.p), c.moves);
}

// The list on the stack gives the same moves in the same order; a side of
// more men than it has room for is refused, not written past its end.
TEST(ProbePosition, MoveListGivesTheSameMoves) {
  MoveList list;
  for (const MovesCase& c : moves_cases()) {
    if (c.p.count(c.p.side) > MoveList::MEN) {
      EXPECT_FALSE(legal_moves(c.p, list)) << c.moves;
      EXPECT_TRUE(list.empty());
      continue;
    }
    ASSERT_TRUE(legal_moves(c.p, list)) << c.moves;
    EXPECT_EQ(std::vector<Move>(list.begin(), list.end()), legal_moves(c.p)) << c.moves;
  }
  // Three queens in the open: 3 x 27 moves less the squares they share or block.
  const Position queens =
      with({{"c3", QUEEN, WHITE}, {"d5", QUEEN, WHITE}, {"f4", QUEEN, WHITE}, {"g1", KING, BLACK}},
           WHITE);
  ASSERT_TRUE(legal_moves(queens, list));
  EXPECT_EQ(std::vector<Move>(list.begin(), list.end()), legal_moves(queens));
  EXPECT_GT(list.size(), 2 * MAX_MOVES_PER_MAN);
}

TEST(ProbePosition, PlayAndFlip) {
  const Position p = with({{"e5", PAWN_MAN, WHITE}, {"d5", PAWN_MAN, BLACK}}, WHITE, sq("d6"));
  const Position after = play(p, legal_moves(p).front());
  EXPECT_EQ(after.men(), 1);
  EXPECT_TRUE(after.squares[sq("d5")].empty());
  EXPECT_EQ(after.squares[sq("d6")], (Piece{PAWN_MAN, WHITE}));
  EXPECT_EQ(game_end(after), GameEnd::NO_MEN);

  const Position two = play(with({{"c2", PAWN_MAN, WHITE}, {"h8", KING, BLACK}}, WHITE),
                            Move{static_cast<std::int8_t>(sq("c2")), static_cast<std::int8_t>(sq("c4"))});
  EXPECT_EQ(two.ep_square, sq("c3"));
  EXPECT_EQ(two.side, BLACK);

  // Flipping twice gives the position back; the flipped pawn moves down the board.
  const Position f = flipped(p);
  EXPECT_EQ(flipped(f), p);
  EXPECT_EQ(f.side, BLACK);
  EXPECT_EQ(all(f), "e4d3");
  EXPECT_EQ(game_end(with({{"e2", PAWN_MAN, WHITE}, {"e3", KING, BLACK}}, WHITE)),
            GameEnd::NO_MOVES);
}

}  // namespace
}  // namespace triodex
