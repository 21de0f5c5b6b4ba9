/*
 * Checks the move notation code on short positions: writing SAN, reading SAN and UCI back,
 * accepting loose spellings, and refusing bad text with an exact message. Each test turns a FEN
 * into a Position with at() and hands it to a writer or reader; uci_move() supplies the Move for
 * the writer's table. The round trip takes its moves from legal_moves() instead of a table, so it
 * covers every move of its positions. Captures are compulsory here and a king is an ordinary man,
 * so a side may have two kings or none.
 */
#include "probe/san.h"

#include <gtest/gtest.h>

#include <string>

#include "probe/fen.h"

namespace triodex::probe {
namespace {

// A FEN that read_fen refuses is reported with its message, but the function still returns
// f.position, so later failures of the same row may only follow from the first.
Position at(const char* fen) {
  Fen f;
  FenError error;
  FenOptions any;
  // The tables hold pawns, so the reader is told to accept them; 32 is the full set of both sides,
  // more than a row here needs.
  any.pawns = true;
  any.max_men = 32;
  EXPECT_TRUE(read_fen(fen, f, error, any)) << fen << ": " << error.message;
  return f.position;
}

// Relies on read_uci, so a fault in that reader shows up in the SAN writing test too; the streamed
// error.message tells the two apart.
Move uci_move(const Position& p, const char* uci) {
  Move m;
  MoveError error;
  EXPECT_TRUE(read_uci(p, uci, m, error)) << uci << ": " << error.message;
  return m;
}

// The three queens show the order of choice. Those on e4, h4 and h1 all reach e1: e4 is alone on
// its file (Qee1), h1 shares its file but not its rank (Q1e1), and h4 shares its file with h1 and
// its rank with e4, so it needs both (Qh4e1).
TEST(ProbeSan, WritesAsStandardSanDoesWithoutCheckMarks) {
  struct Case {
    const char* fen;
    const char* uci;
    const char* san;
  } cases[] = {
      {"8/3r4/8/3k4/8/8/3B4/8 b", "d7d8", "Rd8"},
      {"8/3r4/8/3k4/8/8/3B4/8 b", "d5d4", "Kd4"},
      // A capture that ends the game: no mark.
      {"8/8/8/8/8/8/3k4/3R4 b", "d2d1", "Kxd1"},
      // By file when the file tells them apart, else by rank, else both.
      {"7k/8/8/8/8/5N2/8/1N6 w", "b1d2", "Nbd2"},
      {"7k/8/8/8/8/5N2/8/1N6 w", "f3d2", "Nfd2"},
      {"7k/8/8/8/8/1N6/8/1N6 w", "b1d2", "N1d2"},
      {"7k/8/8/8/8/1N6/8/1N6 w", "b3d2", "N3d2"},
      {"1n6/8/8/8/4Q2Q/8/8/7Q w", "h4e1", "Qh4e1"},
      {"1n6/8/8/8/4Q2Q/8/8/7Q w", "h1e1", "Q1e1"},
      {"1n6/8/8/8/4Q2Q/8/8/7Q w", "e4e1", "Qee1"},
      {"7k/8/8/8/8/5N2/3r4/1N6 w", "b1d2", "Nbxd2"},
      // Kings are men like the others: two of them are told apart too.
      {"7k/8/8/8/3K1K2/8/8/8 w", "d4e5", "Kde5"},
      {"7k/8/8/8/3K1K2/8/8/8 w", "d4c5", "Kc5"},
      // Only legal moves count: a rook blocked from d1 needs no naming, and
      // where a capture is compulsory the quiet moves are not there at all.
      {"3k4/8/8/8/8/8/8/R3N2R w", "a1d1", "Rd1"},
      {"3k4/8/8/8/8/8/8/R6R w", "a1d1", "Rad1"},
      {"7k/8/8/8/8/8/7n/R6R w", "h1h2", "Rxh2"},
      // Pawns: the file they leave when they capture, en passant included;
      // promotions with '=', the king among them.
      {"8/8/8/3n4/4P3/8/8/8 w", "e4d5", "exd5"},
      {"4k3/8/8/3pP3/8/8/8/8 w - d6", "e5d6", "exd6"},
      {"7k/P7/8/8/8/8/8/8 w", "a7a8q", "a8=Q"},
      {"7k/P7/8/8/8/8/8/8 w", "a7a8k", "a8=K"},
      {"n6k/1P6/8/8/8/8/8/8 w", "b7a8n", "bxa8=N"},
      {"8/8/8/8/8/8/p7/7K b", "a2a1r", "a1=R"},
  };
  for (const Case& c : cases) {
    const Position p = at(c.fen);
    EXPECT_EQ(write_san(p, uci_move(p, c.uci)), c.san) << c.fen << " " << c.uci;
  }
}

// Moves are compared, not texts, so a written form that fits two moves fails: the reader would
// refuse it as ambiguous. read_move takes either notation and must agree with the reader made for
// each.
TEST(ProbeSan, ReadersGiveBackEveryMoveWritten) {
  const char* fens[] = {
      "1n6/8/8/8/4Q2Q/8/8/7Q w",
      "7k/8/8/8/3K1K2/8/8/8 w",
      "7k/8/8/8/8/1N6/8/1N6 w",
      "n1n4k/1P6/8/8/8/8/8/8 w",
      "4k3/8/8/3pP3/8/8/8/8 w - d6",
      "8/3r4/8/3k4/8/8/3B4/8 b",
  };
  for (const char* fen : fens) {
    const Position p = at(fen);
    // In "n1n4k/1P6/8/8/8/8/8/8 w", for instance, the pawn on b7 must capture on a8 or c8, and
    // each capture has five promotions, which makes ten moves.
    for (const Move& m : legal_moves(p)) {
      Move read;
      MoveError error;
      const std::string uci = write_uci(m), san = write_san(p, m);
      // The result is compared only once the reader reports success, as `read` means nothing
      // before that.
      EXPECT_TRUE(read_uci(p, uci, read, error) && read == m) << fen << " " << uci;
      EXPECT_TRUE(read_san(p, san, read, error) && read == m) << fen << " " << san;
      EXPECT_TRUE(read_move(p, uci, read, error) && read == m) << fen << " " << uci;
      EXPECT_TRUE(read_move(p, san, read, error) && read == m) << fen << " " << san;
    }
  }
}

// Marks after the move are dropped (Rd8+, Rd8!?), a fuller origin than needed is accepted (Rd7d8),
// 'x' and '=' may be missing (ed5, a8Q), and a promotion letter may have either case.
TEST(ProbeSan, ReaderToleratesWhatOthersWrite) {
  struct Case {
    const char* fen;
    const char* text;
    const char* uci;
  } cases[] = {
      {"8/3r4/8/3k4/8/8/3B4/8 b", "Rd8+", "d7d8"},
      {"8/3r4/8/3k4/8/8/3B4/8 b", "Rd8#", "d7d8"},
      {"8/3r4/8/3k4/8/8/3B4/8 b", "Rd8!?", "d7d8"},
      {"8/3r4/8/3k4/8/8/3B4/8 b", "Rd7d8", "d7d8"},
      {"8/3r4/8/3k4/8/8/3B4/8 b", "Rdd8", "d7d8"},
      {"7k/8/8/8/8/5N2/8/1N6 w", "Nb1d2", "b1d2"},
      {"8/8/8/8/8/8/3k4/3R4 b", "Kd1", "d2d1"},
      {"8/8/8/3n4/4P3/8/8/8 w", "ed5", "e4d5"},
      {"7k/P7/8/8/8/8/8/8 w", "a8Q", "a7a8q"},
      {"7k/P7/8/8/8/8/8/8 w", "a8=k", "a7a8k"},
      {"7k/P7/8/8/8/8/8/8 w", "a7a8Q", "a7a8q"},
      // UCI castling notation is only a king's step here, if that is legal.
      {"7k/8/8/8/8/8/8/4K3 w", "e1f1", "e1f1"},
  };
  for (const Case& c : cases) {
    const Position p = at(c.fen);
    Move m;
    MoveError error;
    // A refusal ends the test here, because m then holds no move to write out below.
    ASSERT_TRUE(read_move(p, c.text, m, error)) << c.fen << " " << c.text << ": " << error.message;
    // The UCI text carries origin, target and promotion, so one comparison checks the whole move:
    // a7a8q differs from a7a8k.
    EXPECT_EQ(write_uci(m), c.uci) << c.fen << " " << c.text;
  }
}

// SYNTAX is for text without the shape of a move, ILLEGAL for a recognised form that no legal move
// matches, AMBIGUOUS for one that several match. Text that starts with two squares, such as d7d8x,
// gets the UCI wording; d7-d8 gets the SAN one.
TEST(ProbeSan, RefusesNamingTheMove) {
  constexpr MoveErrorKind SYNTAX = MoveErrorKind::SYNTAX, ILLEGAL = MoveErrorKind::ILLEGAL,
                          AMBIGUOUS = MoveErrorKind::AMBIGUOUS;
  struct Case {
    const char* fen;
    const char* text;
    MoveErrorKind kind;
    // Unprintable input is expected escaped: the single byte 0xFF comes back as the four
    // characters \xFF.
    const char* message;
  } cases[] = {
      {"8/3r4/8/3k4/8/8/3B4/8 b", "", SYNTAX, "'' is not a SAN move such as Rd8, Nbd2, exd5 or a8=Q"},
      {"8/3r4/8/3k4/8/8/3B4/8 b", "Zd8", SYNTAX, "'Zd8' is not a SAN move such as Rd8, Nbd2, exd5 or a8=Q"},
      {"8/3r4/8/3k4/8/8/3B4/8 b", "Rd9", SYNTAX, "'Rd9' is not a SAN move such as Rd8, Nbd2, exd5 or a8=Q"},
      {"8/3r4/8/3k4/8/8/3B4/8 b", "Rd8=Q", SYNTAX, "'Rd8=Q' is not a SAN move such as Rd8, Nbd2, exd5 or a8=Q"},
      {"8/3r4/8/3k4/8/8/3B4/8 b", "d7-d8", SYNTAX, "'d7-d8' is not a SAN move such as Rd8, Nbd2, exd5 or a8=Q"},
      {"8/3r4/8/3k4/8/8/3B4/8 b", "d7d8\xff", SYNTAX, "'d7d8\\xFF' is not a UCI move such as d7d8 or a7a8q"},
      {"8/3r4/8/3k4/8/8/3B4/8 b", "d7d8x", SYNTAX, "'d7d8x' is not a UCI move such as d7d8 or a7a8q"},
      {"8/3r4/8/3k4/8/8/3B4/8 b", "Rd6d8", ILLEGAL, "'Rd6d8' is not legal here"},
      {"8/3r4/8/3k4/8/8/3B4/8 b", "Rxd8", ILLEGAL, "'Rxd8' is not legal here: there is nothing to take on d8"},
      {"8/3r4/8/3k4/8/8/3B4/8 b", "Qd8", ILLEGAL, "'Qd8' is not legal here: Black has no queen"},
      {"8/3r4/8/3k4/8/8/3B4/8 b", "d2d3", ILLEGAL, "'d2d3' is not legal here: no man of the side to move on d2"},
      {"8/3r4/8/3k4/8/8/3B4/8 b", "O-O", ILLEGAL, "'O-O' is not legal: there is no castling in Losing Chess"},
      {"8/3r4/8/3k4/8/8/3B4/8 b", "0-0-0+", ILLEGAL, "'0-0-0+' is not legal: there is no castling in Losing Chess"},
      {"8/3r4/8/3k4/8/8/3B4/8 b", "0000", ILLEGAL, "'0000': there is no null move"},
      {"8/8/8/8/8/8/3k4/3R4 b", "Ke2", ILLEGAL, "'Ke2' is not legal here: a capture is compulsory (Kxd1)"},
      {"8/8/8/8/8/8/3k4/3R4 b", "d2e2", ILLEGAL, "'d2e2' is not legal here: a capture is compulsory (Kxd1)"},
      {"8/8/8/8/8/8/8/3R4 b", "Kd1", ILLEGAL, "'Kd1' is not legal here: the game is over"},
      {"7k/8/8/8/8/5N2/8/1N6 w", "Nd2", AMBIGUOUS, "'Nd2' is ambiguous here: Nbd2, Nfd2"},
      {"7k/8/8/8/3K1K2/8/8/8 w", "Ke5", AMBIGUOUS, "'Ke5' is ambiguous here: Kde5, Kfe5"},
      {"7k/P7/8/8/8/8/8/8 w", "a8", ILLEGAL, "'a8' is not legal here: the pawn promotes, add =K, =N, =B, =R or =Q"},
      {"7k/P7/8/8/8/8/8/8 w", "a7a8", ILLEGAL, "'a7a8' is not legal here: the pawn promotes, add k, n, b, r or q"},
      {"7k/P7/8/8/8/8/8/8 w", "a8=P", SYNTAX, "'a8=P' is not a SAN move such as Rd8, Nbd2, exd5 or a8=Q"},
      // Without a file a pawn steps straight ahead; it does not capture.
      {"8/8/8/3n4/4P3/8/8/8 w", "d5", ILLEGAL, "'d5' is not legal here: a capture is compulsory (exd5)"},
  };
  for (const Case& c : cases) {
    const Position p = at(c.fen);
    Move m;
    MoveError error;
    EXPECT_FALSE(read_move(p, c.text, m, error)) << c.fen << " " << c.text;
    EXPECT_EQ(error.kind, c.kind) << c.fen << " " << c.text;
    // The whole text must match, so rewording a message in the reader means changing the table.
    // This includes the order of the candidates: with knights on b1 and f3, Nbd2 comes before
    // Nfd2.
    EXPECT_EQ(error.message, c.message) << c.fen << " " << c.text;
  }
}

}  // namespace
}  // namespace triodex::probe
