// The probe core: one read-only object over a database directory that
// answers for any position of our endings (a side with one man against a side
// with two, one against one, or a game already over): the result for the side
// to move, every legal move with the result it leads to, best first, and the
// optimal line to the end of the game. Answers are plain data; JSON, text and
// PGN are written from them elsewhere.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "board/position.h"
#include "board/rules.h"

namespace triodex::probe {

// The result under the fifty-move rule as the lichess tablebase server names
// it, in its order from worst to best for the side to move (an unknown result
// counted just above a loss). MAYBE_* are for tables whose distances are
// rounded; ours are exact, so they never occur here.
enum class RuleCategory { LOSS, UNKNOWN, MAYBE_LOSS, BLESSED_LOSS, DRAW, CURSED_WIN, MAYBE_WIN, WIN };
RuleCategory negated(RuleCategory c);
const char* category_name(RuleCategory c);  // "win", "cursed-win", ...

struct Result {
  Outcome category = Outcome::DRAW;
  // Plies to the end of the game with best play, for the side to move: +n
  // wins, -n loses, 0 draws or the game is already over.
  int dtw = 0;
  // Plies to the next capture on a line that keeps the result, signed like
  // dtw: from the five files' datum (win in n moves: 2n, loss in n: -(2n-1),
  // win or loss by immediate capture: +1/-1, draws 0); with one man a side the
  // next capture ends the game, so it equals dtw.
  int dtc = 0;
  // The five files' datum byte for the side to move, or -1 where the position
  // has none (one man a side, the game over).
  int datum = -1;
  GameEnd game_end = GameEnd::NONE;
  // False for positions with a pawn, the game over or not: the plies to the
  // next capture are not computed, and dtc (0 then) means nothing. Tie-breaks
  // count such a move's dtc as 0. Last, so that the fields above keep their
  // places.
  bool has_dtc = true;
  // Plies to the next zeroing move (a capture or a pawn move) on an optimal
  // line under the fifty-move rule, the halfmove clock at 0, signed like dtw
  // (database/dtz_file.h): for three men the capture distance without pawns,
  // the distance-to-zeroing file with them; for four men the set's DTZ file.
  // A side that has already won (no men,
  // or no move) has 1, as the field's probers give it; a side whose opponent
  // has no men has -1.
  int dtz = 0;
  // Only bishops on the board, and neither side able ever to take a man of
  // the other (each side's bishops on squares of a colour that the other's
  // never stand on), as shakmaty's antichess rule marks it: a draw.
  bool insufficient_material = false;
  // False for a position beyond our tables (more men than they hold): then
  // only `game_end` and `insufficient_material` are known.
  bool known = true;
};

struct MoveInfo {
  Move move;
  Result after;  // for the side to move after the move: the opponent
  // The result after the move under the fifty-move rule, for the opponent,
  // given the halfmove clock before the move (answer()'s `halfmoves`).
  RuleCategory category = RuleCategory::DRAW;
};

struct Answer {
  Result result;
  std::vector<MoveInfo> moves;  // best first, see order_moves
  // The result under the rule for the side to move: the best move's, turned;
  // without moves, the position's own.
  RuleCategory category = RuleCategory::DRAW;
};

// The result of `r` under the rule for its side to move, `halfmoves_before`
// being the clock before the move that reached it and `halfmoves` its own
// clock, as the lichess server works it out from a DTZ.
RuleCategory category_under_rule(const Result& r, int halfmoves_before, int halfmoves);

enum class ErrorKind {
  OUTSIDE,  // not a position of our endings: more than three men, a pawn on
            // the first or last rank, an en passant square no pawn passed over
  DAMAGED,  // a database file is missing or damaged
  BEYOND,   // a position of the game with more men than our tables hold
};

struct Error {
  ErrorKind kind = ErrorKind::OUTSIDE;
  std::string message;  // names the file (and section) for DAMAGED
};

// Best first, in the order of the lichess tablebase server: by the result
// under the rule (each move's `category`), a move that ends the game, then
// the DTW (the fastest win, the longest loss), then the winner's zeroing
// moves and captures first (the loser's last), then the DTZ, then the man
// captured and the man promoted to, the higher first (K Q R B N P); then the
// order of legal_moves. `position` is the position the moves are made in.
void order_moves(const Position& position, std::vector<MoveInfo>& moves);

struct ProbeOptions {
  // The most bytes of four-man blocks kept decompressed at once.
  std::size_t four_cache_bytes = std::size_t{256} << 20;
};

class Prober {
 public:
  // Opens `directory` (empty for the current one): checks that the database
  // files are there and readable; sections are read the first time they are
  // needed, once, whichever thread asks. nullptr and `error` on failure.
  static std::unique_ptr<Prober> open(const std::string& directory, Error& error);
  // The same with a bound on the four-man cache. Four-man positions are
  // answered when any four-man file is there; a set whose file is missing or
  // damaged is DAMAGED.
  static std::unique_ptr<Prober> open(const std::string& directory, const ProbeOptions& options,
                                      Error& error);

  ~Prober();
  Prober(const Prober&) = delete;
  Prober& operator=(const Prober&) = delete;

  // Whether any four-man file is there: four-man positions are answered.
  bool has_four_men() const;
  // Four-man blocks read from their files and decompressed so far, by all
  // threads (what an answer costs beyond the cache, for the benchmarks).
  std::uint64_t four_blocks_read() const;

  // The directory the database was opened from (empty: the current one),
  // where the figures beside the four-man tables are read.
  const std::string& directory() const;

  // The result for the side to move. False and `error` when the position is
  // outside our endings or a file it needs is damaged. Safe from any thread.
  // Pawns or more than three men are OUTSIDE even where a side has no men;
  // a section that failed to load stays DAMAGED, with the same message.
  bool probe(const Position& p, Result& result, Error& error) const;

  // The result and every legal move, best first, the categories under the
  // rule for a halfmove clock of `halfmoves`. With `beyond_tables`, a
  // position with more men than the tables hold is answered too: unknown,
  // its moves each known where they lead into the tables.
  bool answer(const Position& p, Answer& answer, Error& error, int halfmoves = 0,
              bool beyond_tables = false) const;

  // The optimal line by DTW from `p` to the end of the game (empty for a draw
  // or a game already over): each ply the first move of answer().
  bool mainline(const Position& p, std::vector<Move>& line, Error& error) const;

 private:
  struct Impl;
  explicit Prober(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace triodex::probe
