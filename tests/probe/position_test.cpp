#include "probe/position.h"

#include <gtest/gtest.h>

#include <string>

namespace triodex::probe {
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
  if (m.promotion >= 0) s += static_cast<char>(piece_letters[m.promotion] + ('a' - 'A'));
  return s;
}

std::string all(const Position& p) {
  std::string s;
  for (const Move& m : legal_moves(p)) s += (s.empty() ? "" : " ") + uci(m);
  return s;
}

TEST(ProbePosition, MovesFollowTheRules) {
  struct Case {
    Position p;
    const char* moves;
  } cases[] = {
      // A capture anywhere makes every quiet move illegal; both captures offered.
      {with({{"d4", QUEEN, WHITE}, {"d7", ROOK, BLACK}, {"g7", KING, BLACK}}, WHITE), "d4d7 d4g7"},
      // The rook is blocked by its own side's man and takes nothing beyond it.
      {with({{"a1", ROOK, WHITE}, {"a2", KING, WHITE}, {"h8", KNIGHT, BLACK}}, WHITE),
       "a1b1 a1c1 a1d1 a1e1 a1f1 a1g1 a1h1 a2b1 a2b2 a2a3 a2b3"},
      // A pawn on its home rank steps one or two; a blocked pawn has no move.
      {with({{"e2", PAWN, WHITE}, {"a7", PAWN, BLACK}}, WHITE), "e2e3 e2e4"},
      {with({{"e2", PAWN, WHITE}, {"e3", KING, BLACK}}, WHITE), ""},
      // Five promotions, the king among them; a capture with promotion is compulsory.
      {with({{"b7", PAWN, WHITE}, {"h1", KING, BLACK}}, WHITE), "b7b8k b7b8n b7b8b b7b8r b7b8q"},
      {with({{"b7", PAWN, WHITE}, {"a8", KNIGHT, BLACK}}, WHITE), "b7a8k b7a8n b7a8b b7a8r b7a8q"},
      // En passant is a capture, so it is the only move.
      {with({{"e5", PAWN, WHITE}, {"d5", PAWN, BLACK}}, WHITE, sq("d6")), "e5d6"},
      {with({{"e4", PAWN, BLACK}, {"d4", PAWN, WHITE}, {"a1", KING, WHITE}}, BLACK, sq("d3")), "e4d3"},
  };
  for (const Case& c : cases) EXPECT_EQ(all(c.p), c.moves);
}

TEST(ProbePosition, PlayAndFlip) {
  const Position p = with({{"e5", PAWN, WHITE}, {"d5", PAWN, BLACK}}, WHITE, sq("d6"));
  const Position after = play(p, legal_moves(p).front());
  EXPECT_EQ(after.men(), 1);
  EXPECT_TRUE(after.squares[sq("d5")].empty());
  EXPECT_EQ(after.squares[sq("d6")], (Piece{PAWN, WHITE}));
  EXPECT_EQ(ending(after), Ending::NO_MEN);

  const Position two = play(with({{"c2", PAWN, WHITE}, {"h8", KING, BLACK}}, WHITE),
                            Move{static_cast<std::int8_t>(sq("c2")), static_cast<std::int8_t>(sq("c4"))});
  EXPECT_EQ(two.ep_square, sq("c3"));
  EXPECT_EQ(two.side, BLACK);

  // Flipping twice gives the position back; the flipped pawn moves down the board.
  const Position f = flipped(p);
  EXPECT_EQ(flipped(f), p);
  EXPECT_EQ(f.side, BLACK);
  EXPECT_EQ(all(f), "e4d3");
  EXPECT_EQ(ending(with({{"e2", PAWN, WHITE}, {"e3", KING, BLACK}}, WHITE)), Ending::NO_MOVES);
}

}  // namespace
}  // namespace triodex::probe
