#include "generator/four_solver.h"

#include <gtest/gtest.h>

#include <fstream>

#include "database/four_file.h"
#include "generator/four_generator.h"
#include "generator/task_pool.h"
#include "output/output.h"
#include "probe/fen.h"
#include "support/fixture.h"
#include "support/four_runs.h"

namespace triodex::generator {
namespace {

const DtwTables& three_men() {
  static const DtwTables* tables = [] {
    auto* t = new DtwTables;
    solve_all_sets(*t, 4, [](const SetSummary&) {});
    return t;
  }();
  return *tables;
}

int id_of(const char* name) {
  bool exchanged;
  return four::find_four_set(name, exchanged);
}

// The set's table solved, and the first fault the proof finds in it.
std::string prove(const FourTables& tables, int id, std::uint64_t& checked) {
  checked = 0;
  return verify_four_places(tables, id, 0, 2 * tables.index(id).per_side(), checked);
}

// The stored value of a FEN's position, signed plies (0 a draw).
int value_of(const FourTables& tables, const char* fen) {
  probe::Fen f;
  probe::FenError error;
  EXPECT_TRUE(probe::read_fen(fen, f, error, {.pawns = true, .max_men = 4})) << fen;
  const Position& p = f.position;
  four::Man men[4];
  int n = 0;
  for (int sq = 0; sq < 64; ++sq)
    if (!p.squares[sq].empty() && n < 4) men[n++] = {p.squares[sq].type, p.squares[sq].colour, sq};
  EXPECT_EQ(n, 4) << fen;
  return four::four_signed(tables.value(men, p.side));
}

TEST(FourSolver, SmallSetsAreProvedByTheIndependentRules) {
  FourTables tables(three_men());
  for (const char* name : {"KKKvK", "KKvKK"}) {
    const int id = id_of(name);
    const FourSummary s = solve_four_set(tables, id);
    ASSERT_TRUE(s.error.empty()) << s.error;
    EXPECT_EQ(s.wins + s.draws + s.losses, s.positions) << name;
    EXPECT_GT(s.wins, 0u) << name;
    EXPECT_GT(s.losses, 0u) << name;
    std::uint64_t checked = 0;
    EXPECT_EQ(prove(tables, id, checked), "") << name;
    EXPECT_EQ(checked, s.positions) << name;
  }
}

TEST(FourSolver, KingBishopAndKnightAgainstKingHoldsThePublishedDepths) {
  FourTables tables(three_men());
  const int id = id_of("KBNvK");
  const FourSummary s = solve_four_set(tables, id);
  ASSERT_TRUE(s.error.empty()) << s.error;
  // The longest win of all four-man sets without a pawn.
  EXPECT_EQ(s.longest_win, 148);
  struct Case {
    const char* fen;
    int plies;
  };
  const Case cases[] = {
      {"8/5N2/5B2/8/k7/8/8/2K5 w - - 0 1", 148},
      {"8/2NK4/8/8/8/B2k4/8/8 b - - 0 1", -105},
      {"8/2NK4/8/8/8/B7/2k5/8 w - - 0 1", 104},
      // Colours exchanged and ranks mirrored, the other side to move: the
      // value for the side to move stays.
      {"2k5/8/8/K7/8/5b2/5n2/8 b - - 0 1", 148},
      {"8/8/b2K4/8/8/8/2nk4/8 w - - 0 1", -105},
  };
  for (const Case& c : cases) EXPECT_EQ(value_of(tables, c.fen), c.plies) << c.fen;
}

TEST(FourSolver, ThePlantedWrongValueIsNamed) {
  FourTables tables(three_men());
  const int id = id_of("KKKvK");
  ASSERT_TRUE(solve_four_set(tables, id).error.empty());
  std::vector<std::uint8_t>& table = tables.table(id);
  const four::FourIndex& index = tables.index(id);
  // One of each: a win made a step longer, a draw made a win, a loss made a
  // draw, a win made a loss of the same length.
  struct Plant {
    const char* what;
    bool (*pick)(int code);
    int (*change)(int code);
  };
  const Plant plants[] = {
      {"longer win", [](int c) { return four::four_is_win(c) && c > 0; }, [](int c) { return c + 2; }},
      {"draw to win", [](int c) { return c == four::FOUR_DRAW; }, [](int) { return 2; }},
      {"loss to draw", [](int c) { return four::four_is_loss(c); }, [](int) { return four::FOUR_DRAW; }},
      {"win to loss", [](int c) { return four::four_is_win(c) && c > 0; }, [](int c) { return c + 1; }},
  };
  for (const Plant& plant : plants) {
    std::uint64_t at = 0;
    int sq[4], side;
    while (!index.decode(at, sq, side) || !plant.pick(table[at])) ++at;
    const std::uint8_t kept = table[at];
    table[at] = static_cast<std::uint8_t>(plant.change(kept));
    std::uint64_t checked = 0;
    const std::string fault = prove(tables, id, checked);
    table[at] = kept;
    four::Man men[4];
    four_men(four::four_sets()[id], sq, men);
    EXPECT_NE(fault.find("set KKKvK, " + four_text(men, side) + ": stored"), std::string::npos)
        << plant.what << ": " << fault;
  }
}

// The pieces of a set's solve on several threads, in whatever order they
// run: the same table and the same file image as one thread's solve.
TEST(FourSolver, ThePiecesOnManyThreadsGiveTheSameValues) {
  const int id = id_of("KKvKK");
  FourTables serial(three_men());
  std::vector<std::uint8_t> serial_image;
  ASSERT_TRUE(solve_four_set(serial, id, nullptr, &serial_image).error.empty());
  for (int threads : {2, 5}) {
    FourTables pooled(three_men());
    std::vector<std::uint8_t> image;
    FourSummary summary;
    TaskPool::run_one(threads, [&](TaskPool* pool) { summary = solve_four_set(pooled, id, pool, &image); });
    ASSERT_TRUE(summary.error.empty()) << summary.error;
    EXPECT_TRUE(pooled.table(id) == serial.table(id)) << threads << " threads";
    EXPECT_TRUE(image == serial_image) << threads << " threads";
  }
}

// The file leaves the positions where the side to move must capture to
// their captures: the image holds the value before them there, and the
// table read back and filled from the captures is the solver's again.
TEST(FourSolver, TheFileLeavesCapturesOutAndTheirCapturesGiveThemBack) {
  FourTables tables(three_men());
  const int id = id_of("KBNvK");
  std::vector<std::uint8_t> image;
  ASSERT_TRUE(solve_four_set(tables, id, nullptr, &image).error.empty());
  const four::FourIndex& index = tables.index(id);
  const std::vector<std::uint8_t> solved = tables.table(id);
  ASSERT_EQ(image.size(), solved.size());
  testing::TempDir dir;
  std::string error;
  ASSERT_TRUE(write_file_atomically(dir.file("KBNvK.dtw4"),
                                    encode_four_file("KBNvK", index.per_side(), image.data()), error))
      << error;
  FourFile file;
  ASSERT_TRUE(file.open(dir.file("KBNvK.dtw4"), "KBNvK", index.per_side(), error)) << error;
  EXPECT_EQ(file.version(), FOUR_VERSION);
  ASSERT_TRUE(file.read_all(tables.table(id), error)) << error;
  EXPECT_TRUE(tables.table(id) == image);
  std::vector<std::uint8_t> captures;
  fill_four_captures(tables, id, 3, &captures);
  std::uint64_t stored = 0, left_out = 0, changed = 0;
  std::uint8_t before = four::FOUR_DRAW;
  for (std::uint64_t p = 0; p < solved.size(); ++p) {
    int sq[4], side;
    if (!index.decode(p, sq, side)) {
      EXPECT_EQ(captures[p], 0);
      continue;
    }
    ASSERT_EQ(tables.table(id)[p], solved[p]) << "place " << p;
    if (captures[p]) {
      ++left_out;
      EXPECT_EQ(image[p], before) << "place " << p;
      changed += image[p] != solved[p];
    } else {
      ++stored;
      EXPECT_EQ(image[p], solved[p]) << "place " << p;
      before = image[p];
    }
  }
  EXPECT_GT(stored, 0u);
  EXPECT_GT(left_out, 0u);
  EXPECT_GT(changed, 0u);
}

class FourGenerateTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::string file() const { return dir.file("KKKvK.dtw4"); }
  std::string run(int threads) { return testing::generate_four_set(dir, "KKKvK", threads); }
  static std::string bytes(const std::string& path) { return testing::read_file(path); }
};

TEST_F(FourGenerateTest, FilesAreAlikeOnAnyThreadsAndFinishedSetsStay) {
  const std::string first = run(1);
  EXPECT_NE(first.find("1 four-man sets, 0 finished already, 1 to solve"), std::string::npos) << first;
  const std::string made = bytes(file());
  ASSERT_FALSE(made.empty());
  // A second run keeps the finished set.
  const std::string again = run(3);
  EXPECT_NE(again.find("1 finished already, 0 to solve"), std::string::npos) << again;
  // A damaged file is solved again, on three threads, to the same bytes.
  std::string damaged = made;
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 1);
  std::ofstream(file(), std::ios::binary) << damaged;
  const std::string third = run(3);
  EXPECT_NE(third.find("0 finished already, 1 to solve"), std::string::npos) << third;
  EXPECT_EQ(bytes(file()), made);
  // Each set solved has its line in the log.
  EXPECT_NE(bytes(dir.file("four-men.log")).find("KKKvK"), std::string::npos);
  // And the proof of the directory passes.
  StringSink screen;
  Output out(&screen, nullptr);
  int found = 0;
  EXPECT_EQ(verify_four(dir.path(), 2, out, found), 0);
  out.flush();
  EXPECT_EQ(found, 1);
  EXPECT_NE(screen.text().find("All 1 four-man files verified"), std::string::npos) << screen.text();
}

}  // namespace
}  // namespace triodex::generator
