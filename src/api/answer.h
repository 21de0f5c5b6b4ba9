// The answers of triodex-probe and triodex-serve to one position, written from
// the probe core's plain data: JSON in the shape of the lichess tablebase
// server's antichess answers (with our `fen`, `dtw` and `dtc`), text for
// people, and the line to the end as JSON or PGN. Both tools write through
// here, so their bytes are the same.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "probe/fen.h"
#include "probe/probe.h"

namespace triodex::api {

inline constexpr const char* version = "1.0";

enum class Format {
  JSON,      // the position, its result and every move with its result
  TEXT,      // a board diagram, the result in words, the moves
  MAINLINE,  // the optimal line to the end as JSON
  PGN,       // that line as PGN
};

// How an answer went; the server's status codes follow from it.
enum class Status {
  OK,
  UNREADABLE,  // not a FEN
  IMPOSSIBLE,  // a FEN of no position of the game (a pawn on the last rank)
  OUTSIDE,     // a FEN, but of a position outside our endings
  DAMAGED,     // a database file the position needs is missing or damaged
};

// How far an answer follows the lichess tablebase server.
enum class Form {
  // Ours: a FEN must be of one of our positions as it stands (no castling
  // rights, no en passant square that no pawn passed over, at most three
  // men); anything else is an error. The halfmove clock is not read: the
  // results are the tables' (for a clock of 0), the line goes to the end.
  STRICT,
  // The lichess server's: castling rights that no king and rook back and an
  // en passant square no pawn passed over are dropped; a position with more
  // men than the tables hold is answered, its result unknown and its moves
  // listed (each known where it leads into the tables); the halfmove clock
  // counts in each result under the rule, and shortens the mainline as there
  // (no step once it reaches 100).
  LICHESS,
};

struct Reply {
  Status status = Status::OK;
  // The answer, or the error in the format's own form (JSON error object for
  // JSON and MAINLINE, one line of text for TEXT and PGN); no final newline.
  std::string body;
  // The error alone, for messages and logs; empty when OK.
  std::string error;
};

// Answers `fen` as given (it is echoed in the answer so that a batch answer
// can be matched to its question). `reply` is overwritten; passing the same
// one again reuses its memory.
void answer(const probe::Prober& prober, std::string_view fen, Format format, Reply& reply,
            Form form = Form::STRICT);
Reply answer(const probe::Prober& prober, std::string_view fen, Format format,
             Form form = Form::STRICT);

// `text` without the blanks, tabs and line ends around it: the FEN as echoed.
std::string_view trim(std::string_view text);

// The error forms, for errors found before a position is read (the server's
// oversized or missing parameters).
std::string error_json(std::string_view fen, std::string_view message);
std::string error_text(std::string_view fen, std::string_view message);

// The pieces, for callers that have the position already.
void write_answer_json(std::string& out, std::string_view fen, const Position& p,
                       const probe::Answer& answer);
std::string answer_text(const probe::Fen& fen, const probe::Answer& answer);

// The line to the end with the result after each move.
struct Line {
  probe::Result start;
  std::vector<Move> moves;
  std::vector<probe::Result> after;  // one per move
};
// The line stops early where the halfmove clock, `halfmoves` at the start,
// reaches 100 plies without a capture or a pawn move.
bool line_to_end(const probe::Prober& prober, const Position& p, Line& line,
                 probe::Error& error, int halfmoves = 0);
std::string mainline_json(std::string_view fen, const Position& p, const Line& line);
std::string mainline_pgn(const probe::Fen& fen, const Line& line);

// The side that wins with best play from a position whose side to move is
// `side` and whose result is `r`: WHITE, BLACK, or -1 for a draw.
int winner(int side, const probe::Result& r);

// The result in words, naming the winner: "White wins in 23 plies; capture in
// 11" ("White wins in 23 plies" with a pawn on the board), "Draw", "Black has
// no men: Black has won".
std::string result_words(int side, const probe::Result& r);

}  // namespace triodex::api
