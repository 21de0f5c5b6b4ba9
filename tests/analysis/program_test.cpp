/*
 * Runs the analysis queries and looks at their effects from outside. One test loads a section
 * straight into a DirectProgram and compares snapshots of the game and position taken around each
 * call. The others feed one list of typed lines through run_program, with or without a database
 * file in a temporary directory, and search the screen and log text that comes back.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "analysis/analysis.h"
#include "analysis_support.h"
#include "database/format.h"

namespace triodex {
namespace {

using namespace testing;

struct GameSnapshot {
  int moves_played;
  std::string opening;
  std::vector<int> fields;
  int wtm, order, b1_row, w_row;
  int analyses;

  explicit GameSnapshot(const Program& p)
      : moves_played(p.game.moves_played),
        opening(p.game.opening_position),
        wtm(p.pos.wtm),
        order(p.pos.order_of_b_men),
        b1_row(p.pos.b1_row),
        w_row(p.pos.w_row),
        analyses(p.run_table.analyses) {
    // The bound is the table's last slot, not moves_played, so slot 0 and slots beyond the last
    // move are compared too.
    for (int i = 0; i <= MAX_MOVES_PLAYED; ++i) {
      const MovePlayed& m = p.game.move_played[i];
      fields.insert(fields.end(), {m.wtm, m.w_row, m.b1_row, m.b2_col, m.man, m.row, m.col,
                                   m.mark});
    }
  }
  bool operator==(const GameSnapshot&) const = default;
};

// A query reads the section and writes text; the game, the position and (but
// for the one row of a complete analysis) the run table stay as they were.
TEST(Queries, ChangeNoGameState) {
  struct Case {
    const char* name;
    void (*analyse)(Session&);
    int rows_added;
  };
  const Case cases[] = {
      {"white-man query", analyse_black_position, 0},
      {"black-man query", analyse_white_position, 0},
      {"complete analysis", analyse_complete_database, 1},
      {"run table", report_run_statistics, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DirectProgram d;
    d.load(make_position(ROOK, "h1", KNIGHT, "d5", KING, "e5", 0, 1), all_draws);
    Program& p = d.program;
    p.game.moves_played = 2;
    std::strcpy(p.game.opening_position, "Rh1 v Ke5/Nd5");
    p.game.move_played[1] = MovePlayed{1, 0, 7, 4, 4, 3, 4, 3, 0, 7, 0, 6, '!'};
    p.game.move_played[2] = MovePlayed{0, 0, 6, 4, 4, 3, 4, 1, 4, 4, 5, 4, '?'};
    const GameSnapshot before(p);
    c.analyse(p);
    GameSnapshot after(p);
    EXPECT_EQ(after.analyses - before.analyses, c.rows_added);
    // The row count has just been checked on its own; levelling it lets the defaulted ==, which
    // compares every member, judge the rest.
    after.analyses = before.analyses;
    EXPECT_TRUE(after == before);
    EXPECT_FALSE(d.screen.text().empty());
  }
}

// In order: the complete analysis, the White man's squares, the squares of a Black man, the run
// table, the end of the run. Only the first adds a row to the run table.
const std::vector<std::string> queries = {"R ? N ? K", "R ? Nd5 Ke5", "Rh1 N ? K", "S", "X"};

TEST(Queries, MissingOrCorruptDatabaseGivesTheReadersMessagesAndNoTable) {
  const std::string whole = file_text(ROOK, all_draws);
  // Cut inside the section of R v N+K, the second of the file.
  const size_t second = whole.find('[', 1);
  const size_t third = whole.find('[', second + 1);
  // Without a third bracket, npos would enter the length worked out below.
  ASSERT_NE(third, std::string::npos);
  struct Case {
    const char* name;
    std::string file;  // empty: no file
    const char* message;
  };
  // The cut keeps half of the second section: with brackets at 1000 and 3000, the file would end
  // after 2000 characters.
  const Case cases[] = {
      {"missing", "", "Database file TRIODEXR.TXT not available\n"},
      {"incomplete", whole.substr(0, second + (third - second) / 2),
       "   Database corrupt, section incomplete\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // An empty text writes nothing, so the reader meets an absent file and not one of zero length.
    if (!c.file.empty()) dir.write("TRIODEXR.TXT", c.file);
    const Transcript t = run_program(queries, dir.path());
    // An unreadable database is reported on the screen and does not fail the run.
    EXPECT_EQ(t.status, 0);
    EXPECT_NE(t.screen.find(c.message), std::string::npos) << t.screen;
    EXPECT_EQ(t.screen.find("Analysis of"), std::string::npos);
    EXPECT_EQ(t.screen.find("Analysing"), std::string::npos);
    EXPECT_EQ(t.log.find("Analysis"), std::string::npos) << t.log;
    // The run went on to "S" and the end.
    EXPECT_NE(t.screen.find("   No analyses performed\n"), std::string::npos);
  }
}

TEST(Queries, WholeRunFromDatabaseFile) {
  TempDir dir;
  dir.write("TRIODEXR.TXT", file_text(ROOK, all_draws));
  const Transcript t = run_program(queries, dir.path());
  EXPECT_EQ(t.status, 0);
  // Screen summary, the board query on both, the notices.
  EXPECT_NE(t.screen.find("      Draws:   1                                          0\n"
                          "               2+                                     31332\n"),
            std::string::npos)
      << t.screen;
  EXPECT_NE(t.screen.find("   Analysis of R v Nd5/Ke5\n"), std::string::npos);
  EXPECT_NE(t.log.find("\nAnalysis of R v Nd5/Ke5\n"), std::string::npos);
  EXPECT_NE(t.log.find("\nAnalysis of R v N+K for various positions of bK, White to move\n"),
            std::string::npos);
  EXPECT_NE(t.screen.find("   Analyses performed: 1\n"), std::string::npos);
  // After the 11-character label come thirteen fields of six: four blank, the draws in 2+ as the
  // fifth, then eight blank, since zero counts print as blanks.
  std::string row = "R v N+K  W " + std::string(24, ' ') + " 31332";
  row += std::string(8 * 6, ' ');
  EXPECT_NE(t.log.find("\n" + row + "\n"), std::string::npos) << t.log.substr(t.log.size() - 400);
}

}  // namespace
}  // namespace triodex
