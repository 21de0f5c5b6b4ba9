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

#include "probe/position.h"

namespace triodex::probe {

enum class Category { WIN, DRAW, LOSS };

// "win", "draw", "loss", as the answers write them.
constexpr const char* category_name(Category c) {
  return c == Category::WIN ? "win" : c == Category::DRAW ? "draw" : "loss";
}

struct Result {
  Category category = Category::DRAW;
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
  Ending ending = Ending::NONE;
  // False for positions with a pawn, the game over or not: the plies to the
  // next capture or pawn move are not computed, and dtc (0 then) means
  // nothing. Tie-breaks count such a move's dtc as 0. Last, so that the fields
  // above keep their places.
  bool has_dtc = true;
};

struct MoveInfo {
  Move move;
  Result after;  // for the side to move after the move: the opponent
};

struct Answer {
  Result result;
  std::vector<MoveInfo> moves;  // best first, see order_moves
};

enum class ErrorKind {
  OUTSIDE,  // not a position of our endings: more than three men, a pawn on
            // the first or last rank, an en passant square no pawn passed over
  DAMAGED,  // a database file is missing or damaged
};

struct Error {
  ErrorKind kind = ErrorKind::OUTSIDE;
  std::string message;  // names the file (and section) for DAMAGED
};

// Best first, for the side that moves: winning moves (shortest DTW first),
// then drawing moves, then losing moves (longest DTW first); ties broken by
// the capture distance (shorter for wins, longer for losses), then by the
// order of legal_moves.
void order_moves(std::vector<MoveInfo>& moves);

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

  // The result for the side to move. False and `error` when the position is
  // outside our endings or a file it needs is damaged. Safe from any thread.
  // Pawns or more than three men are OUTSIDE even where a side has no men;
  // a section that failed to load stays DAMAGED, with the same message.
  bool probe(const Position& p, Result& result, Error& error) const;

  // The result and every legal move, best first.
  bool answer(const Position& p, Answer& answer, Error& error) const;

  // The optimal line by DTW from `p` to the end of the game (empty for a draw
  // or a game already over): each ply the first move of answer().
  bool mainline(const Position& p, std::vector<Move>& line, Error& error) const;

 private:
  struct Impl;
  explicit Prober(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace triodex::probe
