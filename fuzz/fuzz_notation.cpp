// The FEN reader, the SAN and UCI readers and the PGN readers fed with
// arbitrary text. The first byte chooses the reader's options (pawns,
// most men); then the first line is a FEN and each further line a move to
// play from it; the whole text is also read as PGN, as one game and as a
// file of many. What is read must be written back and read again to the
// same thing, every move read must be legal, and every message printable;
// each game of many must be located where it lies, and with notes written
// into its text (a DTW, a mark and a variation on every move) read again to
// the same moves.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "api/annotate.h"
#include "probe/fen.h"
#include "probe/pgn.h"
#include "probe/san.h"

using namespace triodex;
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

void games_of(std::string_view text, const FenOptions& options) {
  PgnPlace place;
  for (int games = 0; games < 64; ++games) {
    PgnGame game;
    PgnError error;
    PgnLayout layout;
    const PgnPlace before = place;
    const PgnNext next = read_next_pgn(text, place, game, error, options, &layout);
    check(place.offset <= text.size());
    if (next == PgnNext::END) {
      check(place.offset == text.size());
      return;
    }
    check(place.offset > before.offset);  // every call goes on
    if (next == PgnNext::BAD_GAME) {
      check_message(error.message);
      continue;
    }
    check(layout.begin >= before.offset && layout.begin <= layout.end &&
          layout.end <= place.offset);
    check(layout.moves.size() == game.moves.size());
    triodex::api::GameNotes notes;
    notes.start_dtw = 1;
    Position p = game.start.position;
    std::size_t last = layout.begin;
    for (std::size_t i = 0; i < game.moves.size(); ++i) {
      const PgnMoveSpan& span = layout.moves[i];
      check(last <= span.begin && span.begin < span.san_end && span.san_end <= span.end &&
            span.end <= span.after && span.after <= layout.end);
      last = span.after;
      Move m;
      MoveError move_error;
      check(read_move(p, text.substr(span.begin, span.end - span.begin), m, move_error) &&
            m == game.moves[i]);
      triodex::api::MoveNote note;
      note.dtw = -static_cast<int>(i);
      note.mark = i % 2 ? triodex::api::Mark::SLOW : triodex::api::Mark::RESULT_CHANGED;
      note.best = legal_moves(p).front();
      notes.moves.push_back(note);
      p = play(p, m);
    }
    const std::string written = triodex::api::annotated_text(text, layout, game, notes);
    PgnGame back;
    check(read_pgn(written, back, error, options));
    check(back.moves == game.moves && back.tags == game.tags && back.result == game.result);
    for (std::size_t i = 0; i < back.moves.size(); ++i)
      check(back.dtw[i] == -static_cast<int>(i));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  FenOptions options;
  options.pawns = (data[0] & 1) != 0;
  options.max_men = (data[0] & 2) != 0 ? 32 : 3;
  options.lenient = (data[0] & 4) != 0;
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
  games_of(text, options);
  return 0;
}
