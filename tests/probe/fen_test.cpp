/*
 * Checks the FEN reader and writer against each other and against tables of exact text. Accepted
 * texts go through read_fen and back out of write_fen, and must come out in one normalised form;
 * refused texts are judged by the kind, column and message left in the FenError. Two further tests
 * take the directions apart: one inspects the squares and legal moves of a position just read, the
 * other fills a Position by hand and writes it without the reader. The FenOptions given with a
 * text decide the outcome as much as the text does.
 */
#include "probe/fen.h"

#include <gtest/gtest.h>

#include <string>

#include "probe/san.h"

namespace triodex::probe {
namespace {

// Text that cannot be parsed as a FEN, such as a rank of nine squares or a clock that is no
// number.
constexpr FenErrorKind SYNTAX = FenErrorKind::SYNTAX;
// Well-formed text whose position the given options do not admit: too many men, none at all,
// castling rights, or pawns while these are switched off.
constexpr FenErrorKind OUTSIDE = FenErrorKind::OUTSIDE;
// Pawn placements or en passant squares that no game can reach, tested here with pawns switched
// on.
constexpr FenErrorKind IMPOSSIBLE = FenErrorKind::IMPOSSIBLE;

// Switching pawns on does not lift the limit on men: with the default of 3, a board of four men is
// still refused as OUTSIDE, so the full starting array has to pass 32.
FenOptions with_pawns(int max_men = 3) {
  FenOptions o;
  o.pawns = true;
  o.max_men = max_men;
  return o;
}

TEST(ProbeFen, ReadsAndWritesBack) {
  struct Case {
    const char* text;
    // The normalised form: blanks between the fields, missing fields filled in as "- - 0 1",
    // neighbouring counts of empty squares summed (44 becomes 8).
    const char* written;
    // Comes last and has a default, so that rows without pawns can leave it out.
    FenOptions options = {};
  } cases[] = {
      {"8/3r4/8/3k4/8/8/3B4/8 b - - 0 1", "8/3r4/8/3k4/8/8/3B4/8 b - - 0 1"},
      // Underscores for blanks, blanks around, fields left out from any point.
      {"8/3r4/8/3k4/8/8/3B4/8_w_-_-_3_17", "8/3r4/8/3k4/8/8/3B4/8 w - - 3 17"},
      {"  8/3r4/8/3k4/8/8/3B4/8 \t w  \r\n", "8/3r4/8/3k4/8/8/3B4/8 w - - 0 1"},
      {"8/3r4/8/3k4/8/8/3B4/8 b -", "8/3r4/8/3k4/8/8/3B4/8 b - - 0 1"},
      {"8/3r4/8/3k4/8/8/3B4/8 b - - 7", "8/3r4/8/3k4/8/8/3B4/8 b - - 7 1"},
      // Empty squares counted in pieces are summed.
      {"44/3r4/8/3k4/8/8/3B4/8 b", "8/3r4/8/3k4/8/8/3B4/8 b - - 0 1"},
      // Kings are ordinary men: three of them, or none; one side may have none.
      {"K7/8/8/8/8/8/8/k6k w", "K7/8/8/8/8/8/8/k6k w - - 0 1"},
      {"8/8/2nb4/8/8/8/8/8 w", "8/8/2nb4/8/8/8/8/8 w - - 0 1"},
      // With pawns: an en passant square kept where a capture uses it, dropped
      // where none can.
      {"4k3/8/8/3pP3/8/8/8/8 w - d6 0 9", "4k3/8/8/3pP3/8/8/8/8 w - d6 0 9", with_pawns()},
      {"4k3/8/8/3p1P2/8/8/8/8 w - d6", "4k3/8/8/3p1P2/8/8/8/8 w - - 0 1", with_pawns()},
      {"8/8/8/8/3Pp3/8/8/8 b - d3", "8/8/8/8/3Pp3/8/8/8 b - d3 0 1", with_pawns()},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", with_pawns(32)},
  };
  for (const Case& c : cases) {
    Fen fen;
    FenError error;
    // A refused text ends the test here, since there would be no position to write back.
    ASSERT_TRUE(read_fen(c.text, fen, error, c.options)) << c.text << ": " << error.message;
    // Writes the whole Fen, not just its position, so the clocks are compared too: "3_17" has to
    // return as "3 17".
    EXPECT_EQ(write_fen(fen), c.written) << c.text;
  }
}

// Guards against a reader and writer that mirror the board in the same way, which a round trip
// would not show. Ranks run from 8 down and files from a, so "3r4" in second place skips a7 to c7
// and puts the rook on d7.
TEST(ProbeFen, ReadsTheMenWhereTheyStand) {
  Fen fen;
  FenError error;
  ASSERT_TRUE(read_fen("8/3r4/8/3k4/8/8/3B4/8 b - - 0 1", fen, error));
  const Position& p = fen.position;
  EXPECT_EQ(p.side, BLACK);
  EXPECT_EQ(p.men(), 3);
  // The outer parentheses keep the preprocessor from splitting the macro's arguments at the comma
  // inside the braces.
  EXPECT_EQ(p.squares[read_square("d2")], (Piece{BISHOP, WHITE}));
  EXPECT_EQ(p.squares[read_square("d5")], (Piece{KING, BLACK}));
  EXPECT_EQ(p.squares[read_square("d7")], (Piece{ROOK, BLACK}));
  // -1 stands for no en passant square.
  EXPECT_EQ(p.ep_square, -1);

  // An en passant square that a capture uses is in the position: the capture
  // is the only move.
  ASSERT_TRUE(read_fen("8/8/8/8/3Pp3/8/8/8 b - d3", fen, error, with_pawns()));
  EXPECT_EQ(fen.position.ep_square, read_square("d3"));
  // The step e4-e3 must not be listed, because capturing is compulsory in Losing Chess.
  const std::vector<Move> moves = legal_moves(fen.position);
  // Has to stop the test on a wrong count, as moves[0] is read next.
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_TRUE(moves[0].en_passant);
}

TEST(ProbeFen, RefusesWithTheProblemAndItsPlace) {
  struct Case {
    const char* text;
    FenErrorKind kind;
    // Counted from 1 in the text as given; 0 where the problem has no single place. A faulty rank
    // is reported at its first character: in "8/3r4/8/3k4/8/8/3B5/8 w" rank 2 starts at column 17
    // and holds 3 + 1 + 5 = 9 squares. A missing field is reported one past the end, at 22 for a
    // board of 21 characters.
    int column;
    const char* message;
    FenOptions options = {};
  } cases[] = {
      // Syntax.
      {"", SYNTAX, 0, "empty FEN"},
      {" _ ", SYNTAX, 0, "empty FEN"},
      {"8/3r4/8/3k4/8/8/3B4/8", SYNTAX, 22, "no side to move at column 22: 'w' or 'b' wanted after the board"},
      {"8/3r4/8/3k4/8/8/3B5/8 w", SYNTAX, 17, "rank 2 has 9 squares at column 17: 8 wanted"},
      {"8/3r4/8/3k4/8/8/3B4/7 w", SYNTAX, 21, "rank 1 has 7 squares at column 21: 8 wanted"},
      {"8/3r4//3k4/8/8/3B4/8 w", SYNTAX, 7, "rank 6 has 0 squares at column 7: 8 wanted"},
      {"8/3r4/8/3k4/8/8/3B4 w", SYNTAX, 1, "the board at column 1 has 7 ranks: 8 wanted"},
      {"8/3r4/8/3k4/8/8/3B4/8/8 w", SYNTAX, 22, "more than 8 ranks: the '/' at column 22 starts a ninth"},
      {"8/3r4/8/3x4/8/8/3B4/8 w", SYNTAX, 10, "unknown piece 'x' at column 10"},
      {"8/3r4/8/3k4/8/8/3B4/8[] w", SYNTAX, 22, "unknown piece '[' at column 22"},
      {"8/3r0/8/3k4/8/8/3B4/8 w", SYNTAX, 5, "count of empty squares '0' at column 5: 1 to 8 wanted"},
      {"8/3r4/8/3\xc3\xa9k4/8/8/3B4/8 w", SYNTAX, 10, "unknown character \\xC3 at column 10"},
      {"8/3r4/8/3k4/8/8/3B4/8 W", SYNTAX, 23, "side to move 'W' at column 23: 'w' or 'b' wanted"},
      {"8/3r4/8/3k4/8/8/3B4/8 w Kx", SYNTAX, 25, "castling field 'Kx' at column 25: '-' or castling letters wanted"},
      {"8/3r4/8/3k4/8/8/3B4/8 w - e9", SYNTAX, 27, "en passant field 'e9' at column 27: '-' or a square wanted"},
      {"8/3r4/8/3k4/8/8/3B4/8 w - - x", SYNTAX, 29, "halfmove clock 'x' at column 29: a number wanted"},
      {"8/3r4/8/3k4/8/8/3B4/8 w - - 0 -1", SYNTAX, 31, "move number '-1' at column 31: a number wanted"},
      {"8/3r4/8/3k4/8/8/3B4/8 w - - 0 0", SYNTAX, 31, "move number 0 at column 31: numbers start at 1"},
      {"8/3r4/8/3k4/8/8/3B4/8 w - - 1234567890", SYNTAX, 29, "halfmove clock '1234567890' at column 29: too large"},
      {"8/3r4/8/3k4/8/8/3B4/8 w - - 0 1 +", SYNTAX, 33, "unexpected '+' at column 33: nothing follows the move number"},
      // A syntax error anywhere comes before what the position holds.
      {"8/3r4/8/3k4/8/8/3P4/8 w KQ - x", SYNTAX, 30, "halfmove clock 'x' at column 30: a number wanted"},
      // Outside our endings.
      {"8/3r4/8/3k4/8/8/3P4/8 w", OUTSIDE, 18, "a pawn on d2 at column 18: our endings have no pawns"},
      {"8/3r4/8/3k4/8/8/3BN3/8 w", OUTSIDE, 0, "4 men on the board: our endings have at most 3"},
      {"8/8/8/8/8/8/8/8 b", OUTSIDE, 0, "no men at all on the board"},
      {"8/3r4/8/3k4/8/8/3B4/8 w KQkq", OUTSIDE, 25, "castling rights 'KQkq' at column 25: there is no castling in Losing Chess"},
      {"8/3r4/8/3k4/8/8/3B4/8 w - e6", OUTSIDE, 27, "en passant square e6 at column 27: our endings have no pawns"},
      // With pawns switched on, what no game can reach is refused as such.
      {"P7/8/8/8/8/8/8/k7 w", IMPOSSIBLE, 1, "a pawn on a8 at column 1: no pawn stands on the first or last rank", with_pawns()},
      {"8/8/8/8/8/8/8/k2p4 w", IMPOSSIBLE, 17, "a pawn on d1 at column 17: no pawn stands on the first or last rank", with_pawns()},
      // The side to move must be the one that did not just step: no Black pawn
      // beyond d6 with White to move, and a pawn beyond d3 moved last only
      // with Black to move.
      {"4k3/8/8/4P3/8/8/8/8 w - d6", IMPOSSIBLE, 25, "en passant square d6 at column 25: no pawn can just have passed over it", with_pawns()},
      {"8/8/8/8/3Pp3/8/8/8 w - d3", IMPOSSIBLE, 24, "en passant square d3 at column 24: no pawn can just have passed over it", with_pawns()},
      {"8/8/8/8/3Pp3/3n4/8/8 b - d3", IMPOSSIBLE, 26, "en passant square d3 at column 26: no pawn can just have passed over it", with_pawns(4)},
      {"8/8/8/8/3Pp3/8/3n4/8 b - d3", IMPOSSIBLE, 26, "en passant square d3 at column 26: no pawn can just have passed over it", with_pawns(4)},
      {"8/8/8/8/3Pp3/8/8/8 b - d4", IMPOSSIBLE, 24, "en passant square d4 at column 24: no pawn can just have passed over it", with_pawns()},
      {"8/8/8/8/3P1p2/3b4/4p3/8 b - - 0 1", OUTSIDE, 0, "4 men on the board: our endings have at most 3", with_pawns()},
  };
  // Nothing in the loop stops at a failure, so one run reports each row that is wrong; both
  // results are declared afresh so that no error carries over from the row before.
  for (const Case& c : cases) {
    Fen fen;
    FenError error;
    EXPECT_FALSE(read_fen(c.text, fen, error, c.options)) << c.text;
    EXPECT_EQ(error.kind, c.kind) << c.text;
    // Compared apart from the message, which repeats the column in words except where it is 0.
    EXPECT_EQ(error.column, c.column) << c.text;
    EXPECT_EQ(error.message, c.message) << c.text;
  }
}

// Sets the square directly, so that it is the writer that has to drop it; the reader plays no
// part.
TEST(ProbeFen, WritesAnEnPassantSquareOnlyWhereACaptureUsesIt) {
  Position p;
  p.squares[read_square("e5")] = Piece{PAWN_MAN, WHITE};
  p.squares[read_square("c5")] = Piece{PAWN_MAN, BLACK};
  // Black's pawn on c5 could have just passed over c6, but White's pawn on e5 captures towards d6
  // and f6, so the field is written as "-".
  p.ep_square = read_square("c6");
  EXPECT_EQ(write_fen(p, 0, 30), "8/8/8/2p1P3/8/8/8/8 w - - 0 30");
  p.squares[read_square("d5")] = Piece{PAWN_MAN, BLACK};
  p.squares[read_square("c5")] = Piece{};
  // With the Black pawn on d5 instead, e5 takes on d6 and the square is kept.
  p.ep_square = read_square("d6");
  // Without clock arguments the writer puts 0 and 1.
  EXPECT_EQ(write_fen(p), "8/8/8/3pP3/8/8/8/8 w - d6 0 1");
}

}  // namespace
}  // namespace triodex::probe
