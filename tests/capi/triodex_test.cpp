// libtriodex through its C header: the published figures; every position
// given three ways (FEN, bitboards, a list of men) answering as the probe
// core does; the moves best first; each error with its status and message;
// and many threads probing one database at once.
#include "triodex.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "api/test_database.h"
#include "probe/fen.h"
#include "probe/probe.h"
#include "probe/san.h"
#include "support/random_endings.h"

namespace triodex {
namespace {


using testing::database_prober;
using testing::generated_database;

// Opens the generated database for one test and closes it when the test ends, also when a failed
// ASSERT returns early. It must not be copied: both copies would close the same handle.
struct Db {
  triodex_db* db = nullptr;
  Db() {
    char message[TRIODEX_MESSAGE_SIZE];
    EXPECT_EQ(triodex_open(generated_database().path().c_str(), &db, message, sizeof message),
              TRIODEX_OK)
        << message;
  }
  ~Db() { triodex_close(db); }
};

// Values are in plies from the side to move: negative when it loses, positive when it wins. A
// finished game is a WIN at 0 for the side to move, since running out of men or moves wins.
TEST(CApi, PublishedFigures) {
  struct Case {
    const char* fen;
    int category, dtw, dtc, has_dtc, game_over;
  } cases[] = {
      {"8/8/K7/8/8/6b1/8/3b4 w - - 0 1", TRIODEX_LOSS, -47, -45, 1, 0},
      {"8/8/8/8/8/3k4/8/1R6 b - - 0 1", TRIODEX_LOSS, -35, -35, 1, 0},
      {"8/3r4/8/3k4/8/8/3B4/8 b", TRIODEX_WIN, 16, 14, 1, 0},
      {"8/8/8/8/8/8/8/3k4 w", TRIODEX_WIN, 0, 0, 1, 1},  // White has no men: has won
      {"8/8/8/8/8/4k3/4P3/8 w", TRIODEX_WIN, 0, 0, 0, 1},  // blocked: no move, has won
  };
  Db d;
  for (const Case& c : cases) {
    triodex_result r{};
    char message[TRIODEX_MESSAGE_SIZE] = "";
    ASSERT_EQ(triodex_probe_fen(d.db, c.fen, &r, message, sizeof message), TRIODEX_OK)
        << c.fen << ": " << message;
    EXPECT_EQ(r.category, c.category) << c.fen;
    EXPECT_EQ(r.dtw, c.dtw) << c.fen;
    EXPECT_EQ(r.dtc, c.dtc) << c.fen;
    EXPECT_EQ(r.has_dtc, c.has_dtc) << c.fen;
    EXPECT_EQ(r.game_over, c.game_over) << c.fen;
    EXPECT_STREQ(message, "") << c.fen;
  }
  EXPECT_STREQ(triodex_version(), TRIODEX_VERSION);
}

// The result the C interface should give, from the probe core.
triodex_result expected(const probe::Result& r) {
  triodex_result e{};
  e.category = r.category == Outcome::WIN    ? TRIODEX_WIN
               : r.category == Outcome::LOSS ? TRIODEX_LOSS
                                                     : TRIODEX_DRAW;
  e.dtw = r.dtw;
  // Without a DTC the C result holds 0, whatever the core's field holds. Readers have to look at
  // has_dtc first, as 0 is also a real DTC when the side to move has no men left.
  e.dtc = r.has_dtc ? r.dtc : 0;
  e.has_dtc = r.has_dtc;
  e.game_over = r.game_end != GameEnd::NONE;
  return e;
}

void expect_same(const triodex_result& a, const triodex_result& b, const std::string& what) {
  EXPECT_EQ(a.category, b.category) << what;
  EXPECT_EQ(a.dtw, b.dtw) << what;
  EXPECT_EQ(a.dtc, b.dtc) << what;
  EXPECT_EQ(a.has_dtc, b.has_dtc) << what;
  EXPECT_EQ(a.game_over, b.game_over) << what;
}

std::vector<Position> sample() {
  std::vector<Position> all = testing::random_positions(300, 23, 8);
  for (const Position& p : testing::random_pawn_positions(300, 23)) all.push_back(p);
  return all;
}

// The core's own answer is the reference. Each position goes through the FEN call, through
// bitboards read from the same FEN, and through a list of men, and all three must give that
// answer.
TEST(CApi, EveryFormOfAPositionAnswersAsTheCore) {
  Db d;
  char message[TRIODEX_MESSAGE_SIZE];
  for (const Position& p : sample()) {
    const std::string fen = probe::write_fen(p);
    probe::Result core;
    probe::Error error;
    ASSERT_TRUE(database_prober().probe(p, core, error)) << fen;
    const triodex_result want = expected(core);

    triodex_result by_fen{}, by_bitboards{}, by_men{};
    ASSERT_EQ(triodex_probe_fen(d.db, fen.c_str(), &by_fen, message, sizeof message), TRIODEX_OK)
        << fen << ": " << message;
    expect_same(by_fen, want, fen);

    triodex_position position{};
    ASSERT_EQ(triodex_position_from_fen(fen.c_str(), &position, message, sizeof message),
              TRIODEX_OK);
    ASSERT_EQ(triodex_probe(d.db, &position, &by_bitboards, message, sizeof message), TRIODEX_OK)
        << fen << ": " << message;
    expect_same(by_bitboards, want, fen);

    // Colours and types are copied over as the core numbers them, so the test also holds the C
    // interface to the core's numbering.
    std::vector<triodex_man> men;
    for (int sq = 0; sq < 64; ++sq)
      if (!p.squares[sq].empty())
        men.push_back({p.squares[sq].colour, p.squares[sq].type, sq});
    triodex_position listed{};
    ASSERT_EQ(triodex_position_from_men(men.data(), men.size(), p.side, -1, &listed, message,
                                        sizeof message),
              TRIODEX_OK)
        << fen << ": " << message;
    EXPECT_EQ(listed.white, position.white) << fen;
    EXPECT_EQ(listed.black, position.black) << fen;
    EXPECT_EQ(listed.pawns | listed.kings, position.pawns | position.kings) << fen;
    ASSERT_EQ(triodex_probe(d.db, &listed, &by_men, message, sizeof message), TRIODEX_OK) << fen;
    expect_same(by_men, want, fen);
  }
}

TEST(CApi, MovesBestFirstWithTheirResults) {
  Db d;
  char message[TRIODEX_MESSAGE_SIZE];
  triodex_move moves[TRIODEX_MAX_MOVES];
  for (const Position& p : sample()) {
    const std::string fen = probe::write_fen(p);
    probe::Answer answer;
    probe::Error error;
    ASSERT_TRUE(database_prober().answer(p, answer, error));
    triodex_position position{};
    ASSERT_EQ(triodex_position_from_fen(fen.c_str(), &position, message, sizeof message),
              TRIODEX_OK);
    triodex_result result{};
    // Starts at a number that is no real count here, so a call that left it unset is noticed.
    size_t count = 999;
    ASSERT_EQ(triodex_moves(d.db, &position, &result, moves, TRIODEX_MAX_MOVES, &count, message,
                            sizeof message),
              TRIODEX_OK)
        << fen << ": " << message;
    expect_same(result, expected(answer.result), fen);
    ASSERT_EQ(count, answer.moves.size()) << fen;
    for (size_t i = 0; i < count; ++i) {
      const probe::MoveInfo& info = answer.moves[i];
      EXPECT_EQ(moves[i].from, info.move.from) << fen;
      EXPECT_EQ(moves[i].to, info.move.to) << fen;
      EXPECT_EQ(moves[i].promotion, info.move.promotion) << fen;
      EXPECT_EQ(moves[i].capture, info.move.capture) << fen;
      EXPECT_EQ(moves[i].uci, probe::write_uci(info.move)) << fen;
      EXPECT_EQ(moves[i].san, probe::write_san(p, info.move)) << fen;
      // The result after a move is seen by the opponent, who is then to move, so a win for the
      // mover shows as a loss here.
      expect_same(moves[i].after, expected(info.after), fen + " " + moves[i].uci);
    }
  }
  // Too little room: the number needed, and an error.
  triodex_position position{};
  ASSERT_EQ(triodex_position_from_fen("8/3r4/8/3k4/8/8/3B4/8 b", &position, nullptr, 0),
            TRIODEX_OK);
  triodex_result result{};
  size_t count = 0;
  // Black has 17 moves: nine for the rook on d7, which its own king stops at d6, and eight for the
  // king. The call fails with room for 3 but still sets count, so a caller can make room and ask
  // again; exactly 17 is enough.
  EXPECT_EQ(triodex_moves(d.db, &position, &result, moves, 3, &count, message, sizeof message),
            TRIODEX_ERR_ARGUMENT);
  EXPECT_EQ(count, 17u);
  EXPECT_STREQ(message, "room for 3 moves, 17 needed");
  EXPECT_EQ(triodex_moves(d.db, &position, &result, moves, 17, &count, nullptr, 0), TRIODEX_OK);
  EXPECT_STREQ(moves[0].san, "Kd6");
  // The position is a win in 16 for Black; after the best move White is to move and loses in 15,
  // one ply less.
  EXPECT_EQ(moves[0].after.dtw, -15);
}

TEST(CApi, ErrorsHaveTheirStatusAndMessage) {
  Db d;
  triodex_result r{};
  // The status separates text that is no FEN, a board the game cannot have, such as a pawn on a8,
  // and a proper board the database does not hold: one of four men, or one with castling rights
  // even at three men.
  struct Case {
    const char* fen;
    int status;
    const char* message_part;
  } fens[] = {
      {"8/8/8/8", TRIODEX_ERR_FEN, ""},
      {"P7/8/8/8/8/8/8/k7 w", TRIODEX_ERR_IMPOSSIBLE, "pawn"},
      {"8/3r4/8/3k4/8/8/3B4/7N w", TRIODEX_ERR_OUTSIDE, ""},
      {"8/3r4/8/3k4/8/8/3B4/8 b KQ - 0 1", TRIODEX_ERR_OUTSIDE, "castling"},
  };
  for (const Case& c : fens) {
    char message[TRIODEX_MESSAGE_SIZE] = "";
    EXPECT_EQ(triodex_probe_fen(d.db, c.fen, &r, message, sizeof message), c.status) << c.fen;
    EXPECT_NE(std::string(message), "") << c.fen;
    EXPECT_NE(std::string(message).find(c.message_part), std::string::npos) << message;
  }

  // Bitboards that are no position, and men out of range.
  triodex_position good{};
  ASSERT_EQ(triodex_position_from_fen("8/3r4/8/3k4/8/8/3B4/8 b", &good, nullptr, 0), TRIODEX_OK);
  // Copies the good position and makes one change, so each refusal below comes from that change
  // alone.
  auto with = [&](auto change) {
    triodex_position p = good;
    change(p);
    return p;
  };
  // In turn: the bishop on d2 gets both colours, the king on d5 is also a rook, a1 has a type but
  // no colour, and the side and the square go one past their highest values, 1 and 63.
  const triodex_position bad[] = {
      with([](triodex_position& p) { p.black |= p.white; }),
      with([](triodex_position& p) { p.rooks |= p.kings; }),
      with([](triodex_position& p) { p.queens |= 1; }),  // a1 on no colour's board
      with([](triodex_position& p) { p.side_to_move = 2; }),
      with([](triodex_position& p) { p.ep_square = 64; }),
  };
  for (const triodex_position& p : bad) {
    char message[TRIODEX_MESSAGE_SIZE] = "";
    EXPECT_EQ(triodex_probe(d.db, &p, &r, message, sizeof message), TRIODEX_ERR_ARGUMENT);
    EXPECT_NE(std::string(message), "");
  }
  // Squares count from a1 = 0 along the ranks, so d5 is 4 x 8 + 3 = 35.
  const triodex_man two_on_d5[] = {{TRIODEX_WHITE, TRIODEX_ROOK, 35}, {TRIODEX_BLACK, TRIODEX_KING, 35}};
  const triodex_man off_board[] = {{TRIODEX_WHITE, TRIODEX_ROOK, 64}};
  const triodex_man no_type[] = {{TRIODEX_WHITE, 6, 3}};
  triodex_position p{};
  char message[TRIODEX_MESSAGE_SIZE];
  EXPECT_EQ(triodex_position_from_men(two_on_d5, 2, TRIODEX_WHITE, -1, &p, message, sizeof message),
            TRIODEX_ERR_ARGUMENT);
  // Men are numbered from 0: man 1 is the second entry, the one that finds d5 taken.
  EXPECT_STREQ(message, "man 1: two men on d5");
  EXPECT_EQ(triodex_position_from_men(off_board, 1, TRIODEX_WHITE, -1, &p, message, sizeof message),
            TRIODEX_ERR_ARGUMENT);
  EXPECT_EQ(triodex_position_from_men(no_type, 1, TRIODEX_WHITE, -1, &p, message, sizeof message),
            TRIODEX_ERR_ARGUMENT);

  // Null pointers, a message cut to its buffer, no buffer at all.
  EXPECT_EQ(triodex_probe_fen(nullptr, "8/8/8/8/8/8/1k6/K7 w", &r, nullptr, 0),
            TRIODEX_ERR_ARGUMENT);
  EXPECT_EQ(triodex_probe_fen(d.db, nullptr, &r, nullptr, 0), TRIODEX_ERR_ARGUMENT);
  EXPECT_EQ(triodex_probe_fen(d.db, "8/8/8/8/8/8/1k6/K7 w", nullptr, nullptr, 0),
            TRIODEX_ERR_ARGUMENT);
  char small[8];
  EXPECT_EQ(triodex_probe_fen(d.db, "8/8/8/8", &r, small, sizeof small), TRIODEX_ERR_FEN);
  // Eight bytes hold seven characters and the closing zero, so a longer message is cut but still
  // ends properly.
  EXPECT_EQ(std::string(small).size(), 7u);

  // A directory without the files; the status in words.
  testing::TempDir empty;
  // Starts as a non-null marker, so the check below shows that a failed open itself sets the
  // handle to null.
  triodex_db* none = reinterpret_cast<triodex_db*>(&r);
  EXPECT_EQ(triodex_open(empty.path().c_str(), &none, message, sizeof message),
            TRIODEX_ERR_DATABASE);
  EXPECT_EQ(none, nullptr);
  EXPECT_NE(std::string(message).find(empty.path()), std::string::npos) << message;
  EXPECT_STREQ(triodex_status_text(TRIODEX_ERR_OUTSIDE), "position outside the database");
  EXPECT_STREQ(triodex_status_text(42), "unknown status");
  // Closing null must do nothing: Db's destructor does just that after a failed open.
  triodex_close(nullptr);
}

TEST(CApi, EnPassantSquaresAsTheFenReaderHasThem) {
  // Black's pawn has just passed e6: White's d5 pawn may take it, and a
  // square no capture can use is dropped.
  Db d;
  // White's pawn stands on d5 (35), Black's on e5 (36), and the square passed is e6: 5 x 8 + 4 =
  // 44.
  const triodex_man men[] = {{TRIODEX_WHITE, TRIODEX_PAWN, 35}, {TRIODEX_BLACK, TRIODEX_PAWN, 36}};
  triodex_position p{};
  char message[TRIODEX_MESSAGE_SIZE];
  ASSERT_EQ(triodex_position_from_men(men, 2, TRIODEX_WHITE, 44, &p, message, sizeof message),
            TRIODEX_OK)
      << message;
  EXPECT_EQ(p.ep_square, 44);
  triodex_result with_ep{}, via_fen{};
  ASSERT_EQ(triodex_probe(d.db, &p, &with_ep, message, sizeof message), TRIODEX_OK) << message;
  ASSERT_EQ(triodex_probe_fen(d.db, "8/8/8/3Pp3/8/8/8/8 w - e6 0 1", &via_fen, nullptr, 0),
            TRIODEX_OK);
  expect_same(with_ep, via_fen, "e6");
  // From a5 (32) White's pawn cannot take on e6. The square is possible but useless, so it becomes
  // -1 and the call still succeeds.
  const triodex_man far[] = {{TRIODEX_WHITE, TRIODEX_PAWN, 32}, {TRIODEX_BLACK, TRIODEX_PAWN, 36}};
  ASSERT_EQ(triodex_position_from_men(far, 2, TRIODEX_WHITE, 44, &p, message, sizeof message),
            TRIODEX_OK);
  EXPECT_EQ(p.ep_square, -1);
  // A square behind no pawn that just moved is no position of the game.
  EXPECT_EQ(triodex_position_from_men(men, 2, TRIODEX_WHITE, 43, &p, message, sizeof message),
            TRIODEX_ERR_IMPOSSIBLE);
}

TEST(CApi, ManyThreadsProbeOneDatabase) {
  // A fresh handle: the threads load the sections between them as they go.
  Db d;
  const std::vector<Position> positions = sample();
  std::vector<triodex_result> want;
  for (const Position& p : positions) {
    probe::Result r;
    probe::Error error;
    ASSERT_TRUE(database_prober().probe(p, r, error));
    want.push_back(expected(r));
  }
  // One count per thread, written by that thread alone, so no lock is needed.
  std::vector<int> wrong(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (std::size_t k = 0; k < positions.size(); ++k) {
        // Threads start 101 places apart and step by 7, so they ask for different positions at the
        // same time. A thread meets every position once as long as their number is not a multiple
        // of 7.
        const std::size_t i = (k * 7 + static_cast<std::size_t>(t) * 101) % positions.size();
        const std::string fen = probe::write_fen(positions[i]);
        triodex_result r{};
        char message[TRIODEX_MESSAGE_SIZE];
        if (triodex_probe_fen(d.db, fen.c_str(), &r, message, sizeof message) != TRIODEX_OK ||
            r.dtw != want[i].dtw || r.category != want[i].category)
          ++wrong[t];
      }
    });
  // The threads use the handle, the positions and the counts by reference, so all must be joined
  // before the counts are read or the test returns.
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace triodex
