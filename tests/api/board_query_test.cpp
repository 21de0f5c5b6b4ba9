// The "?" queries as grids against the console's own tables of the same
// queries: the grids are written out in the console's layout and must give
// its log byte for byte.
#include "api/board_query.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "api/test_database.h"
#include "board/types.h"
#include "probe/san.h"

namespace triodex::api {
namespace {

using nlohmann::ordered_json;
using testing::database_prober;

std::string value_cell(const ordered_json& cell) {
  const int v = cell["value"].get<int>();
  char text[16];
  if (v == -1)
    std::snprintf(text, sizeof text, "   .");
  else if (v == 0)
    std::snprintf(text, sizeof text, "   =");
  else
    std::snprintf(text, sizeof text, " %3d", v);
  return text;
}

ordered_json query(const std::string& white, const std::string& black, const std::string& side) {
  BoardQuery q;
  std::string message;
  EXPECT_TRUE(parse_board_query(white, black, side, q, message)) << message;
  std::string json;
  probe::Error error;
  EXPECT_TRUE(board_query_json(database_prober(), q, json, error)) << error.message;
  return ordered_json::parse(json);
}

// "R ? Nd5 Ne5": the White man over every square, both sides to move.
std::string white_map_log(const ordered_json& j, char w_man, const std::string& b1,
                          const std::string& b2) {
  std::string t = "\nAnalysis of " + std::string(1, w_man) + " v " + b1 + "/" + b2 + "\n\n";
  t += "              White to move                      Black to move\n\n";
  for (int rank = 0; rank < 8; ++rank) {
    for (const char* grid : {"white_to_move", "black_to_move"}) {
      t += "   ";
      for (int file = 0; file < 8; ++file) {
        const ordered_json& cell = j[grid][rank][file];
        const std::string sq = {static_cast<char>('a' + file), static_cast<char>('8' - rank)};
        if (cell.is_null())
          t += std::string("  b") + (sq == b1.substr(1) ? b1[0] : b2[0]);
        else
          t += value_cell(cell);
      }
    }
    t += "\n";
  }
  return t;
}

// "Rh1 N ? N B": for each square of the first Black man, the second over
// every square, where the board has anything but immediate results.
std::string black_boards_log(const ordered_json& j, const std::string& white, char m1, char m2,
                             const char* side) {
  std::string t = "\nAnalysis of " + std::string(1, white[0]) + " v " + m1 + "+" + m2 +
                  " for various positions of b" + m2 + ", " + side + " to move\n";
  int boards = 0;
  for (const ordered_json& board : j["boards"]) {
    if (!board["non_trivial"].get<bool>()) continue;
    ++boards;
    t += "\n";
    for (int rank = 0; rank < 8; ++rank) {
      t += "   ";
      for (int file = 0; file < 8; ++file) {
        const ordered_json& cell = board["grid"][rank][file];
        const std::string sq = {static_cast<char>('a' + file), static_cast<char>('8' - rank)};
        if (!cell.is_null())
          t += value_cell(cell);
        else if (sq == white.substr(1))
          t += std::string("  w") + white[0];
        else
          t += std::string("  b") + m1;
      }
      t += "\n";
    }
  }
  t += boards == 0 ? "\nNo non-trivial positions\n" : "\nOther positions are trivial\n";
  return t;
}

TEST(BoardQuery, GridsGiveTheConsolesTables) {
  struct WhiteMap {
    char w;
    std::string b1, b2;
  } maps[] = {{'R', "Nd5", "Ne5"}, {'B', "Kd5", "Rd7"}, {'Q', "Qa8", "Bh1"}, {'K', "Nb1", "Kc3"}};
  struct BlackBoards {
    std::string white;
    char m1, m2;
    bool white_to_move;
  } boards[] = {{"Rh1", 'N', 'N', false}, {"Kd4", 'B', 'Q', true}, {"Na1", 'R', 'K', false}};

  std::vector<std::string> lines;
  std::string expected;
  for (const WhiteMap& m : maps) {
    lines.push_back(std::string(1, m.w) + " ? " + m.b1 + " " + m.b2);
    expected += white_map_log(query(std::string(1, m.w), m.b1 + "," + m.b2, ""), m.w, m.b1, m.b2);
  }
  for (const BlackBoards& b : boards) {
    const char side = b.white_to_move ? 'W' : 'B';
    lines.push_back(b.white + " " + b.m1 + " ? " + b.m2 + " " + side);
    const ordered_json j = query(b.white, std::string{b.m1, ',', b.m2}, b.white_to_move ? "w" : "b");
    EXPECT_EQ(j["boards"].size(), 64u);
    expected += black_boards_log(j, b.white, b.m1, b.m2, b.white_to_move ? "White" : "Black");
  }
  lines.push_back("X");
  const testing::Transcript t = testing::run_program(lines, testing::generated_database().path());
  EXPECT_EQ(t.log.substr(t.log.find('\n') + 1), expected);
}

TEST(BoardQuery, CellsCarryTheCoreResults) {
  const ordered_json j = query("R", "Nd5,Ne5", "");
  // The rook on a1 with Black to move.
  probe::Result r;
  probe::Error error;
  ASSERT_TRUE(database_prober().probe(testing::fen_position("8/8/8/3nn3/8/8/8/R7 b - - 0 1"), r,
                                      error));
  const ordered_json& cell = j["black_to_move"][7][0];
  EXPECT_EQ(cell["dtw"], r.dtw);
  EXPECT_EQ(cell["dtc"], r.dtc);
  EXPECT_EQ(cell["category"], r.category == Outcome::WIN    ? "win"
                              : r.category == Outcome::LOSS ? "loss"
                                                                    : "draw");
  EXPECT_TRUE(j["white_to_move"][3][3].is_null());  // d5
  EXPECT_TRUE(j["white_to_move"][3][4].is_null());  // e5
}

// The result of one placement with `side` to move, from the core.
probe::Result probe_of(const std::vector<std::pair<std::string, Piece>>& men, int side) {
  Position p;
  for (const auto& [square, piece] : men) p.squares[probe::read_square(square)] = piece;
  p.side = side;
  probe::Result r;
  probe::Error error;
  EXPECT_TRUE(database_prober().probe(p, r, error)) << error.message;
  return r;
}

std::string name_of(int rank, int file) {
  return {static_cast<char>('a' + file), static_cast<char>('8' - rank)};
}

void expect_pawn_cell(const ordered_json& cell, const probe::Result& r, const std::string& where) {
  ASSERT_FALSE(cell.is_null()) << where;
  EXPECT_EQ(cell["dtw"], r.dtw) << where;
  EXPECT_EQ(cell["category"], r.category == Outcome::WIN    ? "win"
                              : r.category == Outcome::LOSS ? "loss"
                                                                    : "draw")
      << where;
  // No capture distance and no console number for positions with a pawn.
  EXPECT_TRUE(cell["dtc"].is_null()) << where;
  EXPECT_TRUE(cell["value"].is_null()) << where;
}

// With a pawn among the men, a pawn that moves over the board stands only on
// ranks 2 to 7: its other squares are null like the squares of the men.
TEST(BoardQuery, PawnsOnlyWhereAPawnMayStand) {
  const Piece white_pawn{PAWN_MAN, WHITE};
  const Piece black_king{KING, BLACK}, black_knight{KNIGHT, BLACK};
  const Piece black_pawn{PAWN_MAN, BLACK}, white_king{KING, WHITE};

  // The White pawn over the board, Black king d5 and knight e5.
  const ordered_json white = query("P", "Kd5,Ne5", "");
  EXPECT_EQ(white["black"], "Kd5,Ne5");
  int cells = 0;
  for (const char* grid : {"white_to_move", "black_to_move"})
    for (int rank = 0; rank < 8; ++rank)
      for (int file = 0; file < 8; ++file) {
        const std::string sq = name_of(rank, file);
        const ordered_json& cell = white[grid][rank][file];
        if (rank == 0 || rank == 7 || sq == "d5" || sq == "e5") {
          EXPECT_TRUE(cell.is_null()) << grid << " " << sq;
          continue;
        }
        ++cells;
        const int side = std::string(grid) == "white_to_move" ? WHITE : BLACK;
        expect_pawn_cell(cell,
                         probe_of({{sq, white_pawn}, {"d5", black_king}, {"e5", black_knight}}, side),
                         std::string(grid) + " " + sq);
      }
  EXPECT_EQ(cells, 2 * (48 - 2));

  // White king d4; the first Black man a pawn: no board for it on a back rank.
  const ordered_json boards = query("Kd4", "P,N", "b");
  ASSERT_EQ(boards["boards"].size(), 64u);
  for (const ordered_json& board : boards["boards"]) {
    const std::string first = board["square"];
    const bool none = first[1] == '1' || first[1] == '8' || first == "d4";
    EXPECT_EQ(board["grid"].is_null(), none) << first;
    if (none) {
      EXPECT_FALSE(board["non_trivial"].get<bool>()) << first;
      continue;
    }
    if (first != "c6" && first != "h2") continue;
    for (int rank = 0; rank < 8; ++rank)
      for (int file = 0; file < 8; ++file) {
        const std::string sq = name_of(rank, file);
        const ordered_json& cell = board["grid"][rank][file];
        if (sq == first || sq == "d4") {
          EXPECT_TRUE(cell.is_null()) << first << " " << sq;
          continue;
        }
        expect_pawn_cell(cell,
                         probe_of({{"d4", white_king}, {first, black_pawn}, {sq, black_knight}},
                                  BLACK),
                         first + " " + sq);
      }
  }

  // The second Black man a pawn: its back ranks are null.
  const ordered_json second = query("Rh1", "N,P", "w");
  const ordered_json& grid = second["boards"][0]["grid"];  // the knight on a8
  for (int file = 0; file < 8; ++file) {
    EXPECT_TRUE(grid[0][file].is_null()) << name_of(0, file);
    EXPECT_TRUE(grid[7][file].is_null()) << name_of(7, file);
    EXPECT_FALSE(grid[3][file].is_null()) << name_of(3, file);
  }
}

// A board with a pawn has no console values; it is worth showing, as a
// pawnless one is, when it holds more than immediate results: a draw, or a
// win or loss of more than two plies (a pawnless one shows a win or loss of
// two moves or more, or a plain draw).
TEST(BoardQuery, PawnBoardsAreNonTrivialByDrawsAndLongerResults) {
  const struct {
    const char *white, *black, *side;
  } queries[] = {
      {"Kb2", "Q,P", "w"}, {"Kb2", "N,P", "b"}, {"Kb2", "P,P", "b"},
      {"Pb7", "Q,K", "b"}, {"Pa7", "R,P", "w"}, {"Kd4", "P,N", "b"},
      // Boards of draws and results of one or two plies alone.
      {"Kb2", "P,K", "b"}, {"Bc1", "B,P", "w"},
  };
  int shown = 0, not_shown = 0, by_draws_alone = 0;
  for (const auto& q : queries) {
    const ordered_json j = query(q.white, q.black, q.side);
    for (const ordered_json& board : j["boards"]) {
      if (board["grid"].is_null()) continue;
      bool draw = false, longer = false;
      for (const ordered_json& rank : board["grid"])
        for (const ordered_json& cell : rank) {
          if (cell.is_null()) continue;
          EXPECT_TRUE(cell["value"].is_null());
          draw = draw || cell["category"] == "draw";
          longer = longer || std::abs(cell["dtw"].get<int>()) > 2;
        }
      EXPECT_EQ(board["non_trivial"].get<bool>(), draw || longer)
          << q.white << " " << q.black << " " << q.side << ": " << board["square"];
      ++(draw || longer ? shown : not_shown);
      by_draws_alone += draw && !longer;
    }
  }
  // Both kinds of board occur, so that each way of getting it wrong shows.
  EXPECT_GT(shown, 0);
  EXPECT_GT(not_shown, 0);
  EXPECT_GT(by_draws_alone, 0);
}

TEST(BoardQuery, QueriesThatAreRefused) {
  struct Case {
    const char *white, *black, *side;
  } cases[] = {
      {"R", "Nd5,Nd5", ""},    // two men on one square
      {"R", "Nd5", ""},        // one Black man
      {"R", "N,N", ""},        // nothing given a square
      {"Rh1", "Nd5,Ne5", ""},  // nothing asked
      {"R", "N,Ne5", ""},      // two asked
      {"X", "Nd5,Ne5", ""},
      {"R", "Nd5,Ne9", ""},
      {"Rh1", "N,N", "x"},
      {"", "", ""},
      {"Pa8", "N,N", ""},      // a pawn on the last rank
      {"R", "Pd1,Ne5", ""},    // and on the first
      {"p", "Nd5,Ne5", ""},    // men in capitals
  };
  for (const Case& c : cases) {
    BoardQuery q;
    std::string message;
    EXPECT_FALSE(parse_board_query(c.white, c.black, c.side, q, message))
        << c.white << " " << c.black << " " << c.side;
    EXPECT_FALSE(message.empty());
  }
}

}  // namespace
}  // namespace triodex::api
