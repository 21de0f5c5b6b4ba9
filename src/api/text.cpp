// The text form of an answer, for people: the board, the result in words, and
// the moves best first with the result each leads to.
#include <cstdlib>

#include "api/answer.h"
#include "probe/san.h"

namespace triodex::api {

namespace {

const char* colour_name(int side) { return side == WHITE ? "White" : "Black"; }

// Black's men are the same letters in lower case, as in a FEN: 'K' becomes 'k'.
char piece_char(Piece piece) {
  if (piece.empty()) return '.';
  const char letter = all_man_letters[piece.type];
  return piece.colour == WHITE ? letter : static_cast<char>(letter - 'A' + 'a');
}

// Text of `width` characters or more is kept whole and gets no space after it.
void append_padded(std::string& out, std::string_view text, std::size_t width) {
  out += text;
  if (text.size() < width) out.append(width - text.size(), ' ');
}

}  // namespace

// `side` is the side to move in the position of `r`, as categories are given from its view; -1
// means that nobody wins.
int winner(int side, const probe::Result& r) {
  switch (r.category) {
    case Outcome::WIN: return side;
    case Outcome::LOSS: return opponent(side);
    case Outcome::DRAW:
    case Outcome::UNKNOWN: break;
  }
  return -1;
}

// The ends of the game come first, as they name a reason instead of a length; having no men or no
// move wins here. Otherwise the sign of the distance is dropped, because the winner's name already
// carries it: a loss with dtw -6 for White to move reads "Black wins in 6 plies".
std::string result_words(int side, const probe::Result& r) {
  const int other = opponent(side);
  switch (r.game_end) {
    case GameEnd::NO_MEN:
      return std::string(colour_name(side)) + " has no men: " + colour_name(side) + " has won";
    case GameEnd::OPPONENT_NONE:
      return std::string(colour_name(other)) + " has no men: " + colour_name(other) +
             " has won";
    case GameEnd::NO_MOVES:
      return std::string(colour_name(side)) + " has no move: " + colour_name(side) +
             " has won";
    case GameEnd::NONE: break;
  }
  const int w = winner(side, r);
  if (w < 0) return "Draw";
  const int plies = std::abs(r.dtw);
  std::string words = std::string(colour_name(w)) + " wins in " + std::to_string(plies) +
                      (plies == 1 ? " ply" : " plies");
  // Positions with a pawn have no capture distance to show.
  if (r.has_dtc) words += "; capture in " + std::to_string(std::abs(r.dtc));
  return words;
}

std::string answer_text(const probe::Fen& fen, const probe::Answer& answer) {
  const Position& p = fen.position;
  std::string out = probe::write_fen(fen);
  out += "\n\n";
  // Rank 8 is printed first, so White sits at the bottom; square 0 is a1, and row 7 starts at
  // square 56.
  for (int row = 7; row >= 0; --row) {
    out += ' ';
    out += static_cast<char>('1' + row);
    out += ' ';
    for (int col = 0; col < 8; ++col) {
      out += ' ';
      out += piece_char(p.squares[row * 8 + col]);
    }
    out += '\n';
  }
  out += "    a b c d e f g h\n\n";
  out += colour_name(p.side);
  out += " to move: ";
  out += result_words(p.side, answer.result);
  // Without a move to list, the text ends at the result, with no heading.
  if (answer.moves.empty()) return out;
  out += "\n\nMoves, best first:";
  for (const probe::MoveInfo& info : answer.moves) {
    out += "\n  ";
    append_padded(out, probe::write_san(p, info.move), 8);
    append_padded(out, probe::write_uci(info.move), 7);
    // After the move the opponent is to move, so `after` is read from his side: a LOSS there,
    // following White's move, reads "White wins".
    out += result_words(opponent(p.side), info.after);
  }
  return out;
}

std::string error_text(std::string_view fen, std::string_view message) {
  std::string out = "error: ";
  out += message;
  out += ": \"";
  out += fen;
  out += '"';
  return out;
}

}  // namespace triodex::api
