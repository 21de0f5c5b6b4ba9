// Games annotated from the database: for every position of a game that our
// tables answer, its DTW; for every move played from such a position, how it
// compares with the best move. Written back into the game's own text, every
// tag, move, comment and variation kept:
//   12. Rd8? { [%dtw -30] } (12. Rd7 { [%dtw -34] }) 12... Kd4 { [%dtw 29] }
// - after each move whose position after it is answered, its DTW for the side
//   then to move in a "[%dtw N]" command, put into the comment that already
//   follows the move (as lichess puts "[%eval]" beside "[%clk]") or a new one;
//   the start position's before the first move;
// - "??" on a move that changes the result (a win given up, a draw lost);
// - "?" on a move that keeps the result but is at least slow_move_plies
//   plies worse than the best one: the win that much longer, the loss that
//   much sooner;
// - after a move that was not best (a worse result or DTW than the first
//   move of the database's order), that move as a variation with its DTW.
// A game none of whose positions is answered is written as it was read.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "probe/pgn.h"
#include "probe/probe.h"

namespace triodex::api {

// Two plies (one move each) is the least by which one move can be slower
// than another: a win or a loss has the parity of its length. Five moves
// (ten plies) is a detour a player would notice, not one of the many ways of
// winning a move or two slower that most won positions offer (see
// docs/library.md for how often each appears in our endings).
inline constexpr int slow_move_plies = 10;

enum class Mark { NONE, SLOW, RESULT_CHANGED };

struct MoveNote {
  // The DTW after the move for the side then to move, where it is answered.
  std::optional<int> dtw;
  // Where the position before the move is answered:
  bool judged = false;
  Mark mark = Mark::NONE;
  int lost_plies = 0;  // how much worse than the best move, with the same result
  // The best move and the DTW after it, where the move played was not best.
  std::optional<Move> best;
  int best_dtw = 0;
};

struct GameNotes {
  std::optional<int> start_dtw;  // of the start position, where it is answered
  std::vector<MoveNote> moves;   // one per move of the game
  bool any() const;              // some position of the game answered
};

// The notes of `game` (as read by read_pgn or read_next_pgn). False and
// `error` only for a database file missing or damaged; positions outside our
// endings have no notes.
bool annotate(const probe::Prober& prober, const probe::PgnGame& game, GameNotes& notes,
              probe::Error& error);

// The game's own text with the notes written in (as above); `layout` is the
// game's place in `text`.
std::string annotated_text(std::string_view text, const probe::PgnLayout& layout,
                           const probe::PgnGame& game, const GameNotes& notes);

// Reads PGN games from `in` (`piece` bytes at a time: a file of any size) and
// writes each one that reads to `out`, annotated, games separated by a
// blank line. Each game that does not read goes to `bad` with its number
// (from 1, counting every game) and the reason, and the run goes on.
struct AnnotateRun {
  int games = 0, annotated = 0, bad = 0;
};
bool annotate_pgn(const probe::Prober& prober, std::istream& in, std::ostream& out,
                  const std::function<void(int number, const std::string& reason)>& bad,
                  AnnotateRun& run, probe::Error& error, std::size_t piece = 1 << 20);

// The first game of `text` as JSON, for the board page: its tags, its start,
// each move with the position after it and its notes, and the game's text
// annotated:
//   {"tags":[["Event","..."],...],"fen":START,"dtw":N|null,"result":"*",
//    "moves":[{"number":30,"side":"b","san":"Bxg3","uci":"e1g3","fen":AFTER,
//              "dtw":-47|null,"mark":""|"?"|"??",
//              "best":{"san":"Kb6","uci":"a6b6","fen":AFTER_IT,"dtw":46}|null},...],
//    "pgn":"..."}
// False and `message` (with its line and column) for a game that does not
// read; `error` for a damaged database file.
bool annotation_json(const probe::Prober& prober, std::string_view text, std::string& json,
                     std::string& message, probe::Error& error);

// The reader's options for games: any men, pawns: a game is read from its
// start however far from our endings.
probe::FenOptions game_options();

}  // namespace triodex::api
