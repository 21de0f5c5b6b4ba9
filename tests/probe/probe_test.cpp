// The probe core against the whole generated database: its datum against the
// console's reader for every section, every colour arrangement, the line to
// the end of the game, the published figures, and the errors.
#include "probe/probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "board/address.h"
#include "database/datum.h"
#include "database/dtw_file.h"
#include "database/dtz_file.h"
#include "database/format.h"
#include "database/pawn_file.h"
#include "database/reader.h"
#include "database/section.h"
#include "generator/generator.h"
#include "probe/probe_support.h"
#include "support/fixture.h"
#include "support/random_endings.h"

namespace triodex::probe {
namespace {

using namespace fixture;

// The position of a representative as the console holds it: one White man
// against Black men 1 and 2.
Position of(int w_man, int b1_man, int b2_man, const Representative& r, bool wtm) {
  Position p;
  p.squares[square_code(r.w_row, r.w_col)] = Piece{static_cast<std::int8_t>(w_man), WHITE};
  p.squares[square_code(r.b1_row, r.b1_col)] = Piece{static_cast<std::int8_t>(b1_man), BLACK};
  p.squares[square_code(r.b2_row, r.b2_col)] = Piece{static_cast<std::int8_t>(b2_man), BLACK};
  p.side = wtm ? WHITE : BLACK;
  return p;
}

Outcome category_of_datum(int datum) {
  if (is_win(datum) || datum == WIN_BY_CAPTURE) return Outcome::WIN;
  if (is_loss(datum)) return Outcome::LOSS;
  return Outcome::DRAW;
}

std::string text(const Result& r) {
  return "category " + std::to_string(static_cast<int>(r.category)) + " dtw " +
         std::to_string(r.dtw) + " dtc " + std::to_string(r.dtc) + " datum " +
         std::to_string(r.datum) + " ending " + std::to_string(static_cast<int>(r.game_end));
}

bool same(const Result& a, const Result& b) {
  return a.category == b.category && a.dtw == b.dtw && a.dtc == b.dtc && a.datum == b.datum &&
         a.game_end == b.game_end;
}

TEST(Prober, EverySectionAgreesWithTheConsoleReader) {
  SectionMemory memory;
  ASSERT_TRUE(memory.allocate());
  for (int w = 0; w < MAN_TYPES; ++w) {
    DatabaseFiles files;
    files.directory = generated_database().path();
    StringSink screen;
    Output out(&screen, nullptr);
    files.open_all(out);
    for (int section = 1; section <= SECTIONS; ++section) {
      const SectionMen men = section_men(section);
      ASSERT_EQ(read_database(files, memory, w, men.b1_man, men.b2_man, out), 1) << screen.text();
      memory.last_w_man = w, memory.last_b1_man = men.b1_man, memory.last_b2_man = men.b2_man;
      for (const Representative& r : representatives(men.b1_man == men.b2_man))
        for (const bool wtm : {true, false}) {
          const int datum = memory.datum(wtm, r.place / SLICE_SIZE, r.place % SLICE_SIZE);
          Result result;
          Error error;
          ASSERT_TRUE(database_prober().probe(of(w, men.b1_man, men.b2_man, r, wtm), result, error))
              << error.message;
          ASSERT_EQ(result.datum, datum) << section_header(w, men.b1_man, men.b2_man);
          ASSERT_EQ(result.category, category_of_datum(datum))
              << section_header(w, men.b1_man, men.b2_man) << " " << text(result);
          ASSERT_EQ(result.game_end, GameEnd::NONE);
        }
    }
  }
}

// Published depths to win, in plies for the side to move.
TEST(Prober, PublishedFigures) {
  struct Case {
    const char* fen;  // for the reader of the failure
    Position p;
    int dtw;
  } cases[] = {
      {"8/8/K7/8/8/6b1/8/3b4 w - - 0 1",
       with({{"a6", KING, WHITE}, {"g3", BISHOP, BLACK}, {"d1", BISHOP, BLACK}}, WHITE), -47},
      {"8/8/8/8/8/3k4/8/1R6 b - - 0 1", with({{"b1", ROOK, WHITE}, {"d3", KING, BLACK}}, BLACK),
       -35},
  };
  for (const Case& c : cases) {
    Result r;
    Error error;
    ASSERT_TRUE(database_prober().probe(c.p, r, error)) << error.message;
    EXPECT_EQ(r.dtw, c.dtw) << c.fen;
    EXPECT_EQ(r.category, Outcome::LOSS) << c.fen;
    // The same position with the colours exchanged.
    ASSERT_TRUE(database_prober().probe(flipped(c.p), r, error)) << error.message;
    EXPECT_EQ(r.dtw, c.dtw) << c.fen;
  }
}

// The line to the end from won and lost positions of every section (a few at
// random and the longest of a sample): legal move by move, the depth falling
// by one each ply with the sides' results alternating, and the game ending
// with a side that has no men. A draw has no line.
TEST(Prober, MainlinesEndTheGame) {
  std::mt19937 random(5);
  int lines = 0, longest = 0;
  for (int w = 0; w < MAN_TYPES; ++w)
    for (int section = 1; section <= SECTIONS; ++section) {
      const SectionMen men = section_men(section);
      const auto& reps = representatives(men.b1_man == men.b2_man);
      std::vector<std::pair<Position, Result>> starts;
      for (int tries = 0; tries < 400; ++tries) {
        const Position p = of(w, men.b1_man, men.b2_man, reps[random() % reps.size()],
                              random() % 2 == 0);
        Result r;
        Error error;
        ASSERT_TRUE(database_prober().probe(p, r, error)) << error.message;
        if (r.category == Outcome::DRAW) {
          std::vector<Move> line{Move{}};
          ASSERT_TRUE(database_prober().mainline(p, line, error)) << error.message;
          ASSERT_TRUE(line.empty());
          continue;
        }
        if (starts.size() < 3) {
          starts.push_back({p, r});
        } else if (starts.size() == 3 || std::abs(r.dtw) > std::abs(starts.back().second.dtw)) {
          if (starts.size() == 4) starts.pop_back();
          starts.push_back({p, r});
        }
      }
      for (const auto& [start, r] : starts) {
        ++lines;
        longest = std::max(longest, std::abs(r.dtw));
        Result end;
        Position at;
        ASSERT_NO_FATAL_FAILURE(play_mainline(start, r, end, at));
        EXPECT_EQ(end.game_end, GameEnd::NO_MEN);
        EXPECT_EQ(at.count(at.side), 0);
      }
    }
  // Every section has won positions; the sample reaches long lines.
  EXPECT_EQ(lines, 4 * 75);
  EXPECT_GE(longest, 40);
}

// A copy of the database with one file changed by `damage`; a file that it
// empties is left out.
struct Copy {
  TempDir dir;
  Copy(const std::string& name, std::string (*damage)(std::string)) {
    std::vector<std::string> names(std::begin(input_filename), std::end(input_filename));
    names.push_back(dtw_filename);
    names.push_back(pawn_filename);
    names.push_back(dtz_filename);
    for (const std::string& n : names) {
      std::string content = testing::read_file(generated_database().file(n));
      if (n == name) content = damage(std::move(content));
      if (!content.empty()) dir.write(n, content);
    }
  }
};

// Section k's check sum plus one.
std::string wrong_sum_in_section_7(std::string text) {
  size_t at = 0;
  for (int k = 0; k < 7; ++k) at = text.find('[', at) + 1;
  const size_t digit = text.find('{', at) + 1;
  text[digit] = text[digit] == '9' ? '1' : static_cast<char>(text[digit] + 1);
  return text;
}
std::string cut_in_section_7(std::string text) {
  size_t at = 0;
  for (int k = 0; k < 7; ++k) at = text.find('[', at) + 1;
  return text.substr(0, text.find('{', at) - 100);
}
// One byte of B v R+K changed in the depth-to-win file, found through its
// index (entries of 16 bytes after the 32-byte header, the offset first).
std::string wrong_byte_in_dtw_section_7(std::string bytes) {
  const int k = BISHOP * SECTIONS + 6;
  const unsigned char* entry = reinterpret_cast<const unsigned char*>(bytes.data()) + 32 + 16 * k;
  const size_t offset = entry[0] | entry[1] << 8 | entry[2] << 16 | size_t{entry[3]} << 24;
  bytes[offset + 1000] = static_cast<char>(bytes[offset + 1000] ^ 0x10);
  return bytes;
}
std::string wrong_byte_in_two_man_tables(std::string bytes) {
  bytes[32 + 16 * 75 + 5000] ^= 0x01;
  return bytes;
}
std::string removed(std::string) { return ""; }

// What open() checks: all seven files there, the depth-to-win file's header
// and two-man tables sound, the pawn file's header and index.
TEST(Prober, OpenRefusesMissingAndDamagedFilesNamingThem) {
  struct Case {
    const char* file;
    std::string (*damage)(std::string);
  } cases[] = {
      {"TRIODEXR.TXT", removed},
      {"TRIODEXW.DTW", removed},
      {"TRIODEXW.DTW", wrong_byte_in_two_man_tables},
      {"TRIODEXP.DTW", removed},
      {"TRIODEXP.DTW", [](std::string b) { return b.substr(0, 100); }},
  };
  for (const Case& c : cases) {
    const Copy copy(c.file, c.damage);
    Error error;
    EXPECT_EQ(Prober::open(copy.dir.path(), error), nullptr) << c.file;
    EXPECT_EQ(error.kind, ErrorKind::DAMAGED);
    EXPECT_NE(error.message.find(c.file), std::string::npos) << error.message;
  }
}

// A damaged section is an error naming the file and the section, each time it
// is asked for; the other sections of the file, before and after it, answer.
TEST(Prober, DamagedSectionIsAnErrorAndNothingElse) {
  struct Case {
    const char* file;
    std::string (*damage)(std::string);
    const char* failure;
    bool later_loads;  // a cut file has lost every later section
  } cases[] = {
      {"TRIODEXB.TXT", wrong_sum_in_section_7, "sum check not satisfied", true},
      {"TRIODEXB.TXT", cut_in_section_7, "section incomplete", false},
      {"TRIODEXW.DTW", wrong_byte_in_dtw_section_7, "check sum wrong", true},
  };
  // B v R+K is section 7 of the bishop's file; B v K+K section 1.
  const Position damaged = with({{"d2", BISHOP, WHITE}, {"d7", ROOK, BLACK}, {"d5", KING, BLACK}}, BLACK);
  const Position before = with({{"d2", BISHOP, WHITE}, {"d7", KING, BLACK}, {"d5", KING, BLACK}}, BLACK);
  const Position after = with({{"d2", BISHOP, WHITE}, {"d7", ROOK, BLACK}, {"d5", ROOK, BLACK}}, BLACK);
  for (const Case& c : cases) {
    const Copy copy(c.file, c.damage);
    Error error;
    const auto p = Prober::open(copy.dir.path(), error);
    ASSERT_NE(p, nullptr) << error.message;
    Result good, result;
    ASSERT_TRUE(p->probe(before, result, error)) << error.message;
    ASSERT_TRUE(database_prober().probe(before, good, error));
    EXPECT_TRUE(same(result, good)) << text(result);
    for (int twice = 0; twice < 2; ++twice) {
      error = Error{};
      EXPECT_FALSE(p->probe(damaged, result, error));
      EXPECT_EQ(error.kind, ErrorKind::DAMAGED);
      EXPECT_NE(error.message.find(c.file), std::string::npos) << error.message;
      EXPECT_NE(error.message.find("BvR+K"), std::string::npos) << error.message;
      EXPECT_NE(error.message.find(c.failure), std::string::npos) << error.message;
    }
    EXPECT_EQ(p->probe(after, result, error), c.later_loads) << error.message;
  }
}

TEST(Prober, OutsideOurEndings) {
  const Position cases[] = {
      // Four men.
      with({{"a1", KING, WHITE}, {"b1", KNIGHT, WHITE}, {"h8", ROOK, BLACK}, {"h7", QUEEN, BLACK}}, WHITE),
      // A pawn on the last rank, and on the first.
      with({{"a8", PAWN_MAN, WHITE}, {"h8", ROOK, BLACK}, {"h7", QUEEN, BLACK}}, BLACK),
      with({{"e4", KING, WHITE}, {"e1", PAWN_MAN, BLACK}}, WHITE),
  };
  for (const Position& p : cases) {
    Result result;
    Error error;
    Answer answer;
    std::vector<Move> line;
    EXPECT_FALSE(database_prober().probe(p, result, error));
    // Four men is a position of the game, beyond the tables.
    EXPECT_EQ(error.kind, p.men() == 4 ? ErrorKind::BEYOND : ErrorKind::OUTSIDE);
    EXPECT_FALSE(error.message.empty());
    EXPECT_FALSE(database_prober().answer(p, answer, error));
    EXPECT_FALSE(database_prober().mainline(p, line, error));
  }
}

// A side with no men has won, whoever is to move; there are no moves.
TEST(Prober, GameOver) {
  struct Case {
    Position p;
    Outcome category;
    GameEnd game_end;
  } cases[] = {
      {with({{"d4", QUEEN, BLACK}, {"e4", ROOK, BLACK}}, WHITE), Outcome::WIN, GameEnd::NO_MEN},
      {with({{"d4", QUEEN, BLACK}}, BLACK), Outcome::LOSS, GameEnd::OPPONENT_NONE},
      {with({{"d4", QUEEN, WHITE}, {"e4", ROOK, WHITE}}, BLACK), Outcome::WIN, GameEnd::NO_MEN},
      {with({}, WHITE), Outcome::WIN, GameEnd::NO_MEN},
  };
  for (const Case& c : cases) {
    Answer answer;
    Error error;
    ASSERT_TRUE(database_prober().answer(c.p, answer, error)) << error.message;
    EXPECT_EQ(answer.result.category, c.category);
    EXPECT_EQ(answer.result.game_end, c.game_end);
    EXPECT_EQ(answer.result.dtw, 0);
    EXPECT_EQ(answer.result.dtc, 0);
    EXPECT_EQ(answer.result.datum, -1);
    EXPECT_TRUE(answer.moves.empty());
    std::vector<Move> line{Move{}};
    ASSERT_TRUE(database_prober().mainline(c.p, line, error));
    EXPECT_TRUE(line.empty());
  }
}

// Each move's result is the opponent's: its loss is the mover's win. Ties of
// DTW go by the DTZ after the move, the smaller first for a win and the
// larger for a loss; a move that ends the game comes after the other losses.
TEST(OrderMoves, WinsShortestFirstThenDrawsThenLossesLongestFirst) {
  auto after = [](Outcome c, int dtw, int dtz, GameEnd e = GameEnd::NONE) {
    Result r;
    r.category = c, r.dtw = dtw, r.dtz = dtz, r.game_end = e;
    return r;
  };
  struct Given {
    Result after;
    RuleCategory category;
  };
  constexpr RuleCategory W = RuleCategory::WIN, D = RuleCategory::DRAW, L = RuleCategory::LOSS;
  const Given given[] = {
      {after(Outcome::WIN, 4, 4), W},               // 0: a loss in 5
      {after(Outcome::DRAW, 0, 0), D},              // 1
      {after(Outcome::LOSS, -9, -3), L},            // 2: a win in 10
      {after(Outcome::WIN, 10, 2), W},              // 3: a loss in 11
      {after(Outcome::LOSS, -3, -5), L},            // 4: a win in 4, the zeroing further
      {after(Outcome::DRAW, 0, 0), D},              // 5
      {after(Outcome::LOSS, -3, -1), L},            // 6: a win in 4, the zeroing nearer
      {after(Outcome::WIN, 10, 6), W},              // 7: a loss in 11, the zeroing further
      {after(Outcome::WIN, 0, 1, GameEnd::NO_MEN), W},  // 8: a loss in 1, the game over
      {after(Outcome::LOSS, -3, -1), L},            // 9: as 6: legal order kept
  };
  std::vector<MoveInfo> moves;
  for (int i = 0; i < static_cast<int>(std::size(given)); ++i)
    moves.push_back({Move{static_cast<std::int8_t>(i), 0}, given[i].after, given[i].category});
  order_moves(Position{}, moves);
  std::string order;
  for (const MoveInfo& m : moves) order += std::to_string(m.move.from) + " ";
  EXPECT_EQ(order, "6 9 4 2 1 5 7 3 0 8 ");
}

// At equal results and depths the winner's zeroing move comes first and the
// loser's last, as the lichess server orders them; so do captures.
TEST(OrderMoves, AtEqualDepthsTheWinnerZeroesFirstTheLoserLast) {
  Position p;
  p.squares[8] = {PAWN_MAN, WHITE};  // a2
  p.squares[4] = {KING, WHITE};  // e1
  const Move king{4, 5}, pawn{8, 16}, capture{4, 12, -1, true};
  auto after = [](Outcome c, int dtw, int dtz) {
    Result r;
    r.category = c, r.dtw = dtw, r.dtz = dtz;
    return r;
  };
  const struct {
    const char* what;
    Result after;
    RuleCategory category;
    std::vector<Move> given, ordered;
  } cases[] = {
      {"winning: the pawn's move first", after(Outcome::LOSS, -5, -3), RuleCategory::LOSS,
       {king, pawn}, {pawn, king}},
      {"losing: the pawn's move last", after(Outcome::WIN, 6, 4), RuleCategory::WIN,
       {pawn, king}, {king, pawn}},
      {"winning: the capture first", after(Outcome::LOSS, -5, -3), RuleCategory::LOSS,
       {king, capture}, {capture, king}},
      {"losing: the capture last", after(Outcome::WIN, 6, 4), RuleCategory::WIN,
       {capture, king}, {king, capture}},
  };
  for (const auto& c : cases) {
    std::vector<MoveInfo> moves;
    for (const Move& m : c.given) moves.push_back({m, c.after, c.category});
    order_moves(p, moves);
    std::vector<Move> ordered;
    for (const MoveInfo& m : moves) ordered.push_back(m.move);
    EXPECT_EQ(ordered, c.ordered) << c.what;
  }
}

// The colours exchanged and the ranks mirrored: the same result, and the same
// moves (mirrored) with the same results after them.
TEST(Prober, BothColourArrangementsAgree) {
  for (const int men : {3, 2}) {
    testing::RandomEndings random(7);
    for (int k = 0; k < 2000; ++k) {
      const Position p = random.next(men);
      Answer a, f;
      Error error;
      ASSERT_TRUE(database_prober().answer(p, a, error)) << error.message;
      ASSERT_TRUE(database_prober().answer(flipped(p), f, error)) << error.message;
      ASSERT_TRUE(same(a.result, f.result)) << text(a.result) << " / " << text(f.result);
      ASSERT_EQ(a.moves.size(), f.moves.size());
      for (const MoveInfo& m : a.moves) {
        bool found = false;
        for (const MoveInfo& n : f.moves)
          if (n.move == flipped(m.move)) {
            found = true;
            EXPECT_TRUE(same(m.after, n.after)) << text(m.after) << " / " << text(n.after);
          }
        EXPECT_TRUE(found);
      }
    }
  }
}

// Every section from two threads at once, in opposite orders so that they
// meet over sections neither has loaded, gives what one thread gives.
TEST(Prober, TwoThreadsAgreeWithOne) {
  std::vector<Position> sample;
  for (int w = 0; w < MAN_TYPES; ++w)
    for (int section = 1; section <= SECTIONS; ++section) {
      const SectionMen men = section_men(section);
      const auto& reps = representatives(men.b1_man == men.b2_man);
      for (size_t i = 0; i < reps.size(); i += 997) {
        sample.push_back(of(w, men.b1_man, men.b2_man, reps[i], true));
        sample.push_back(flipped(of(w, men.b1_man, men.b2_man, reps[i], false)));
      }
    }
  auto run = [&](const Prober& prober, bool backwards, std::vector<Answer>& answers) {
    answers.assign(sample.size(), Answer{});
    for (size_t k = 0; k < sample.size(); ++k) {
      const size_t i = backwards ? sample.size() - 1 - k : k;
      Error error;
      if (!prober.answer(sample[i], answers[i], error)) answers[i].result.datum = -2;
    }
  };
  Error error;
  const auto alone = Prober::open(generated_database().path(), error);
  const auto shared = Prober::open(generated_database().path(), error);
  ASSERT_NE(alone, nullptr);
  ASSERT_NE(shared, nullptr);
  std::vector<Answer> one, first, second;
  run(*alone, false, one);
  std::thread a([&] { run(*shared, false, first); });
  std::thread b([&] { run(*shared, true, second); });
  a.join();
  b.join();
  for (size_t i = 0; i < sample.size(); ++i) {
    ASSERT_NE(one[i].result.datum, -2) << i;
    for (const auto* other : {&first[i], &second[i]}) {
      ASSERT_TRUE(same(one[i].result, other->result)) << i;
      ASSERT_EQ(one[i].moves.size(), other->moves.size()) << i;
      for (size_t m = 0; m < one[i].moves.size(); ++m) {
        ASSERT_EQ(one[i].moves[m].move, other->moves[m].move);
        ASSERT_TRUE(same(one[i].moves[m].after, other->moves[m].after));
      }
    }
  }
}

}  // namespace
}  // namespace triodex::probe
