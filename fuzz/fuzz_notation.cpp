// The FEN reader, the SAN and UCI readers and the PGN reader fed with
// arbitrary text. The first byte chooses the reader's options (pawns,
// most men); then the first line is a FEN and each further line a move to
// play from it; the whole text is also read as PGN. What is read must be
// written back and read again to the same thing, every move read must be
// legal, and every message printable.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "probe/fen.h"
#include "probe/pgn.h"
#include "probe/san.h"

using namespace triodex::probe;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void check_message(const std::string& message) {
  check(!message.empty());
  for (const char c : message) check(c >= 0x20 && c < 0x7f);
}

bool is_legal(const Position& p, const Move& m) {
  for (const Move& legal : legal_moves(p))
    if (legal == m) return true;
  return false;
}

void moves_from(Position p, std::string_view rest) {
  int plies = 0;
  while (!rest.empty() && plies < 64) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    Move m;
    MoveError error;
    const bool read = (plies % 3 == 0   ? read_move(p, line, m, error)
                       : plies % 3 == 1 ? read_san(p, line, m, error)
                                        : read_uci(p, line, m, error));
    ++plies;
    if (!read) {
      check_message(error.message);
      continue;
    }
    check(is_legal(p, m));
    Move again;
    check(read_san(p, write_san(p, m), again, error) && again == m);
    check(read_uci(p, write_uci(m), again, error) && again == m);
    p = play(p, m);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  FenOptions options;
  options.pawns = (data[0] & 1) != 0;
  options.max_men = (data[0] & 2) != 0 ? 32 : 3;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::size_t end = text.find('\n');
  const std::string_view first = text.substr(0, end);
  Fen fen;
  FenError error;
  if (read_fen(first, fen, error, options)) {
    check(fen.position.men() >= 1 && fen.position.men() <= options.max_men);
    const std::string written = write_fen(fen);
    Fen again;
    check(read_fen(written, again, error, options));
    check(again.position == fen.position && write_fen(again) == written);
    if (end != std::string_view::npos) moves_from(fen.position, text.substr(end + 1));
  } else {
    check_message(error.message);
    check(error.column >= 0 && error.column <= static_cast<int>(first.size()) + 1);
  }

  PgnGame game;
  PgnError pgn_error;
  if (read_pgn(text, game, pgn_error, options)) {
    check(game.dtw.size() == game.moves.size());
    Position p = game.start.position;
    for (const Move& m : game.moves) {
      check(is_legal(p, m));
      p = play(p, m);
    }
    PgnGame back;
    check(read_pgn(write_pgn(game), back, pgn_error, options));
    check(back.moves == game.moves && back.dtw == game.dtw && back.result == game.result);
  } else {
    check_message(pgn_error.message);
  }
  return 0;
}
