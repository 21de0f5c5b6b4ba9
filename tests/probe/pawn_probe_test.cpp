// The probe core on positions with pawns, against the whole generated
// database: the published figure, each result against the results of its
// moves, both colour arrangements, en passant squares, the line to the end of
// the game, refusals and a damaged pawn file.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "database/dtw_file.h"
#include "database/dtz_file.h"
#include "database/pawn_file.h"
#include "generator/generator.h"
#include "probe/probe.h"
#include "probe/probe_support.h"
#include "support/random_endings.h"
#include "support/fixture.h"

namespace triodex::probe {
namespace {

using namespace fixture;

// The value as the files store it: a side without moves or men has won at once.
int value_of(const Result& r) { return r.game_end == GameEnd::NONE ? r.dtw : DTW_NO_MOVE; }

TEST(PawnProbe, PublishedFigure) {
  // 8/8/8/8/8/P7/8/7k b - - 0 1
  const Position p = with({{"a3", PAWN_MAN, WHITE}, {"h1", KING, BLACK}}, BLACK);
  for (const Position& q : {p, flipped(p)}) {
    Result r;
    Error error;
    ASSERT_TRUE(database_prober().probe(q, r, error)) << error.message;
    EXPECT_EQ(r.dtw, -45);
    EXPECT_EQ(r.category, Outcome::LOSS);
    EXPECT_FALSE(r.has_dtc);
    EXPECT_EQ(r.datum, -1);
  }
}

// Each result is the best of the results its moves lead to, one ply longer;
// the colours exchanged give the same answer, each move's image with the
// same result.
TEST(PawnProbe, EachResultFollowsFromItsMovesInEitherColourArrangement) {
  long without_moves = 0, answered = 0;
  for (const Position& p : testing::random_pawn_positions(3000, 13)) {
    Answer a, f;
    Error error;
    ASSERT_TRUE(database_prober().answer(p, a, error)) << error.message;
    ASSERT_TRUE(database_prober().answer(flipped(p), f, error)) << error.message;
    ++answered;
    EXPECT_EQ(value_of(a.result), value_of(f.result));
    ASSERT_EQ(a.moves.size(), f.moves.size());
    if (a.result.game_end != GameEnd::NONE) {
      without_moves += a.result.game_end == GameEnd::NO_MOVES;
      EXPECT_TRUE(a.moves.empty());
      continue;
    }
    int best = dtw_of_move(value_of(a.moves.front().after));
    for (const MoveInfo& m : a.moves) {
      best = dtw_better(best, dtw_of_move(value_of(m.after)));
      const auto image = std::find_if(f.moves.begin(), f.moves.end(),
                                      [&](const MoveInfo& n) { return n.move == flipped(m.move); });
      ASSERT_NE(image, f.moves.end());
      EXPECT_EQ(value_of(m.after), value_of(image->after));
    }
    EXPECT_EQ(a.result.dtw, best);
    // Best first: the first move keeps the result.
    EXPECT_EQ(dtw_of_move(value_of(a.moves.front().after)), best);
  }
  EXPECT_EQ(answered, 3000);
  EXPECT_GT(without_moves, 0);
}

// With an en passant square a pawn can use, every move is a capture and the
// result is theirs; a square no capture can use changes nothing.
TEST(PawnProbe, EnPassantSquares) {
  // White pawn e2-e4 beside a Black pawn on d4, a Black king far away.
  const Position usable =
      with({{"e4", PAWN_MAN, WHITE}, {"d4", PAWN_MAN, BLACK}, {"h8", KING, BLACK}}, BLACK, "e3");
  Answer a;
  Error error;
  ASSERT_TRUE(database_prober().answer(usable, a, error)) << error.message;
  ASSERT_FALSE(a.moves.empty());
  EXPECT_TRUE(std::all_of(a.moves.begin(), a.moves.end(),
                          [](const MoveInfo& m) { return m.move.capture; }));
  EXPECT_TRUE(std::any_of(a.moves.begin(), a.moves.end(),
                          [](const MoveInfo& m) { return m.move.en_passant; }));
  // Black takes White's last man: the capture loses at once for Black.
  EXPECT_EQ(a.result.dtw, -1);
  Position plain = usable;
  plain.ep_square = -1;
  Result r;
  ASSERT_TRUE(database_prober().probe(plain, r, error)) << error.message;
  EXPECT_NE(r.dtw, -1);
  // The same square with no Black pawn beside: nothing to take.
  const Position useless =
      with({{"e4", PAWN_MAN, WHITE}, {"a4", PAWN_MAN, BLACK}, {"h8", KING, BLACK}}, BLACK, "e3");
  Position useless_plain = useless;
  useless_plain.ep_square = -1;
  Result u, v;
  ASSERT_TRUE(database_prober().probe(useless, u, error)) << error.message;
  ASSERT_TRUE(database_prober().probe(useless_plain, v, error)) << error.message;
  EXPECT_EQ(value_of(u), value_of(v));
  // The position after a double step that allows en passant is answered as
  // such in the move list.
  const Position before =
      with({{"e2", PAWN_MAN, WHITE}, {"d4", PAWN_MAN, BLACK}, {"h8", KING, BLACK}}, WHITE);
  ASSERT_TRUE(database_prober().answer(before, a, error)) << error.message;
  const auto step = std::find_if(a.moves.begin(), a.moves.end(), [](const MoveInfo& m) {
    return m.move.from == sq("e2") && m.move.to == sq("e4");
  });
  ASSERT_NE(step, a.moves.end());
  EXPECT_EQ(step->after.dtw, -1);
}

// The line to the end from won positions with pawns: legal move by move, the
// depth falling by one each ply, ending with a side without men or moves.
TEST(PawnProbe, MainlinesEndTheGame) {
  int lines = 0, without_moves = 0, longest = 0;
  for (const Position& start : testing::random_pawn_positions(600, 29)) {
    Result r;
    Error error;
    ASSERT_TRUE(database_prober().probe(start, r, error)) << error.message;
    if (r.category == Outcome::DRAW || r.game_end != GameEnd::NONE) continue;
    ++lines;
    longest = std::max(longest, std::abs(r.dtw));
    Result end;
    Position at;
    ASSERT_NO_FATAL_FAILURE(play_mainline(start, r, end, at));
    ASSERT_NE(end.game_end, GameEnd::NONE);
    EXPECT_EQ(end.category, Outcome::WIN);
    without_moves += end.game_end == GameEnd::NO_MOVES;
  }
  EXPECT_GT(lines, 200);
  EXPECT_GT(without_moves, 0);
  EXPECT_GE(longest, 30);
}

TEST(PawnProbe, OutsideOurEndings) {
  struct Case {
    Position p;
    const char* says;
  } cases[] = {
      {with({{"b8", PAWN_MAN, WHITE}, {"h1", KING, BLACK}}, BLACK), "a pawn on b8"},
      {with({{"b2", KING, WHITE}, {"c1", PAWN_MAN, BLACK}}, WHITE), "a pawn on c1"},
      // No Black pawn on e5 to have passed over e6.
      {with({{"d5", PAWN_MAN, WHITE}, {"h1", KING, BLACK}}, WHITE, "e6"), "en passant"},
      // The square is not on the third or sixth rank.
      {with({{"d5", PAWN_MAN, WHITE}, {"e5", PAWN_MAN, BLACK}, {"h1", KING, BLACK}}, WHITE, "e4"),
       "en passant"},
      // The pawn's square of departure is taken.
      {with({{"d5", PAWN_MAN, WHITE}, {"e5", PAWN_MAN, BLACK}, {"e7", KING, BLACK}}, WHITE, "e6"),
       "en passant"},
      // Without pawns there is no en passant at all.
      {with({{"d5", QUEEN, WHITE}, {"h1", KING, BLACK}}, WHITE, "e6"), "en passant"},
      {with({{"a2", PAWN_MAN, WHITE},
             {"b2", PAWN_MAN, WHITE},
             {"h7", PAWN_MAN, BLACK},
             {"h8", KING, BLACK}},
            WHITE),
       "4 men"},
  };
  for (const Case& c : cases) {
    Result r;
    Error error;
    EXPECT_FALSE(database_prober().probe(c.p, r, error)) << c.says;
    // More men than the tables hold is a position of the game all the same.
    EXPECT_EQ(error.kind, std::string(c.says) == "4 men" ? ErrorKind::BEYOND : ErrorKind::OUTSIDE) << c.says;
    EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
  }
}

// One table of the pawn file damaged: its positions are errors naming the
// file and the set, each time; every other set answers.
TEST(PawnProbe, DamagedTableIsAnErrorAndNothingElse) {
  TempDir dir;
  for (const char* name : {"TRIODEXK.TXT", "TRIODEXN.TXT", "TRIODEXB.TXT", "TRIODEXR.TXT",
                           "TRIODEXQ.TXT", dtw_filename, pawn_filename, dtz_filename}) {
    std::string bytes = testing::read_file(generated_database().file(name));
    if (std::string(name) == pawn_filename) {
      // K v P+P: its entry's offset, then a byte inside the table.
      const size_t entry =
          PAWN_HEADER_SIZE + PawnFile::stored({KING, PAWN_MAN, PAWN_MAN}) * PAWN_INDEX_ENTRY_SIZE;
      size_t offset = 0;
      for (int b = 3; b >= 0; --b)
        offset = offset << 8 | static_cast<unsigned char>(bytes[entry + 4 + b]);
      bytes[offset + 500] ^= 0x04;
    }
    dir.write(name, bytes);
  }
  Error error;
  const auto p = Prober::open(dir.path(), error);
  ASSERT_NE(p, nullptr) << error.message;
  const Position damaged =
      with({{"d1", KING, WHITE}, {"c5", PAWN_MAN, BLACK}, {"f6", PAWN_MAN, BLACK}}, WHITE);
  const Position other =
      with({{"d1", KING, WHITE}, {"c5", PAWN_MAN, BLACK}, {"f6", KNIGHT, BLACK}}, WHITE);
  Result r;
  for (int twice = 0; twice < 2; ++twice) {
    error = Error{};
    EXPECT_FALSE(p->probe(damaged, r, error));
    EXPECT_EQ(error.kind, ErrorKind::DAMAGED);
    EXPECT_EQ(error.message, dir.file(pawn_filename) + ": set KvP+P: check sum wrong");
  }
  ASSERT_TRUE(p->probe(other, r, error)) << error.message;
  Result good;
  ASSERT_TRUE(database_prober().probe(other, good, error));
  EXPECT_EQ(r.dtw, good.dtw);
}

}  // namespace
}  // namespace triodex::probe
