/*
 * Judges the moves of PGN games against the endgame tables and writes the findings back into the
 * game's text or out as JSON. The annotate function walks a game and fills a GameNotes with one
 * note per move; annotated_text turns those notes into edits of the original text. The stream and
 * JSON entry points both read a game, annotate it and then render the notes. Notes, game and
 * layout must belong together, since they are matched by move index and the layout holds offsets
 * into the very text that was read.
 */
#include "api/annotate.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include <nlohmann/json.hpp>

#include "probe/fen.h"
#include "probe/san.h"

namespace triodex::api {

namespace {


// The position's answer, or false where our tables do not answer it (and
// `error` untouched); false with `damaged` set for a file that failed.
bool answer_of(const probe::Prober& prober, const Position& p, probe::Answer& answer,
               probe::Error& error, bool& damaged) {
  probe::Error e;
  if (prober.answer(p, answer, e)) return true;
  // Errors of other kinds are dropped with e: the position merely goes without an answer and the
  // game continues.
  if (e.kind == probe::ErrorKind::DAMAGED) {
    error = e;
    damaged = true;
  }
  return false;
}

// Decides whether the played move ties with the best one, in which case no better move is
// suggested.
bool same_value(const probe::Result& a, const probe::Result& b) {
  return a.category == b.category && a.dtw == b.dtw;
}

// DTW is signed, and lengths are compared without the sign.
int magnitude(int dtw) { return dtw < 0 ? -dtw : dtw; }

std::string dtw_command(int dtw) { return "[%dtw " + std::to_string(dtw) + "]"; }

}  // namespace

// A best move or a mark is set only on a judged note, so these two tests cover them.
bool GameNotes::any() const {
  if (start_dtw) return true;
  for (const MoveNote& n : moves)
    if (n.dtw || n.judged) return true;
  return false;
}

// Games usually begin far outside the tables, with pawns and many men. The limit is the number of
// squares on the board, so the count of men turns no game away.
probe::FenOptions game_options() {
  probe::FenOptions options;
  options.pawns = true;
  options.max_men = 64;
  return options;
}

// The answer found after one move serves as the answer before the next, so each position is probed
// once. Returns false only for a damaged table, and the notes are then incomplete.
bool annotate(const probe::Prober& prober, const probe::PgnGame& game, GameNotes& notes,
              probe::Error& error) {
  notes = GameNotes{};
  // One note per move even where nothing is known, so that callers can index notes and moves
  // alike.
  notes.moves.resize(game.moves.size());
  bool damaged = false;
  Position p = game.start.position;
  probe::Answer answer;
  bool answered = answer_of(prober, p, answer, error, damaged);
  if (damaged) return false;
  if (answered) notes.start_dtw = answer.result.dtw;
  for (std::size_t i = 0; i < game.moves.size(); ++i) {
    const Move& m = game.moves[i];
    MoveNote& note = notes.moves[i];
    if (answered && !answer.moves.empty()) {
      const auto played = std::find_if(answer.moves.begin(), answer.moves.end(),
                                       [&](const probe::MoveInfo& info) { return info.move == m; });
      if (played != answer.moves.end()) {
        // Relies on the prober listing the best move first.
        const probe::MoveInfo& best = answer.moves.front();
        note.judged = true;
        note.dtw = played->after.dtw;
        if (!same_value(played->after, best.after)) {
          note.best = best.move;
          note.best_dtw = best.after.dtw;
        }
        const Outcome before = answer.result.category;
        // The value after the move is from the opponent's view, so it is turned round before
        // comparing. From a win, an opponent's loss turns back into a win and is fine; a draw
        // stays a draw, differs, and is marked.
        if (opposite(played->after.category) != before) {
          note.mark = Mark::RESULT_CHANGED;
        } else if (before != Outcome::DRAW) {
          // The winner wants the opponent's loss short, the loser its own
          // opponent's win long.
          const int played_plies = magnitude(played->after.dtw);
          const int best_plies = magnitude(best.after.dtw);
          // Positive when the played move is worse. A winner who mates in 15 plies instead of 11
          // loses 4; a loser who lasts 14 instead of 20 loses 6.
          note.lost_plies =
              before == Outcome::WIN ? played_plies - best_plies : best_plies - played_plies;
          if (note.lost_plies >= slow_move_plies) note.mark = Mark::SLOW;
        }
      }
    }
    p = play(p, m);
    answered = answer_of(prober, p, answer, error, damaged);
    if (damaged) return false;
    // Covers the move that brings the game into the tables: the position before it had no answer,
    // so the move gets a value but no judgement.
    if (answered && !note.dtw) note.dtw = answer.result.dtw;
  }
  return true;
}

// Collects the changes as edits at offsets in the original text, then applies them in one pass, so
// everything between them is copied unchanged.
std::string annotated_text(std::string_view text, const probe::PgnLayout& layout,
                           const probe::PgnGame& game, const GameNotes& notes) {
  struct Edit {
    // An offset in the original text and the number of characters replaced there; a cut of 0 is a
    // pure insertion.
    std::size_t at, cut;
    std::string text;
  };
  std::vector<Edit> edits;
  // The DTW of a comment, written in place of the one it gives, else first
  // among its commands.
  // The padded command is appended piece by piece: GCC 12 warns
  // (-Wrestrict, wrongly) on " " + std::string&& once the library is inlined.
  auto padded = [](const std::string& command, bool after) {
    std::string s(1, ' ');
    s += command;
    if (after) s += ' ';
    return s;
  };
  auto into_comment = [&](std::size_t open, std::size_t close, int dtw) {
    // comment_dtw gives its position within this body, so open is added back to reach an offset in
    // the whole text.
    const std::string_view body = text.substr(open, close - open);
    std::size_t at = 0, size = 0;
    if (probe::comment_dtw(body, &at, &size))
      edits.push_back({open + at, size,
                       size == body.size() ? padded(dtw_command(dtw), true) : dtw_command(dtw)});
    else
      edits.push_back(
          {open, 0, padded(dtw_command(dtw), body.empty() || body.front() != ' ')});
  };
  // An opening comment is changed only if it already gives a DTW. Otherwise the value gets a
  // comment of its own in front of the moves.
  if (notes.start_dtw && layout.movetext != probe::PgnLayout::npos) {
    std::size_t at = 0, size = 0;
    const std::size_t open = layout.opening_comment;
    if (open != probe::PgnLayout::npos &&
        probe::comment_dtw(text.substr(open, layout.opening_comment_end - open), &at, &size))
      into_comment(open, layout.opening_comment_end, *notes.start_dtw);
    else
      edits.push_back({layout.movetext, 0, "{ " + dtw_command(*notes.start_dtw) + " } "});
  }

  Position p = game.start.position;
  const int first_side = p.side;
  for (std::size_t i = 0; i < game.moves.size() && i < layout.moves.size(); ++i) {
    const probe::PgnMoveSpan& span = layout.moves[i];
    const MoveNote& note = i < notes.moves.size() ? notes.moves[i] : MoveNote{};
    const bool white = p.side == WHITE;
    // The added 1 accounts for a game that Black begins. Starting at move 10 with Black to play,
    // index 0 gives 10 and index 1 gives 11.
    const int number =
        game.start.fullmove_number + static_cast<int>((i + (first_side == BLACK)) / 2);
    bool added = false;
    if (note.mark != Mark::NONE) {
      // A move in UCI takes no marks: its NAG instead ($2 a poor move, $4 a
      // very poor one).
      Move uci;
      probe::MoveError uci_error;
      const bool is_uci =
          probe::read_uci(p, text.substr(span.begin, span.end - span.begin), uci, uci_error);
      const bool changed = note.mark == Mark::RESULT_CHANGED;
      if (is_uci)
        edits.push_back({span.end, 0, changed ? " $4" : " $2"});
      else
        edits.push_back({span.san_end, span.end - span.san_end, changed ? "??" : "?"});
    }
    if (note.dtw) {
      if (span.comment != probe::PgnLayout::npos) {
        into_comment(span.comment, span.comment_end, *note.dtw);
      } else {
        edits.push_back({span.end, 0, " { " + dtw_command(*note.dtw) + " }"});
        added = true;
      }
    }
    if (note.best) {
      // p is still the position before the played move, which the best move's SAN must be written
      // from.
      edits.push_back({span.after, 0,
                       " (" + std::to_string(number) + (white ? ". " : "... ") +
                           probe::write_san(p, *note.best) + " { " + dtw_command(note.best_dtw) +
                           " })"});
      added = true;
    }
    // Black's move after something new is numbered again, as PGN writes it.
    if (added && white && i + 1 < layout.moves.size() && !layout.moves[i + 1].numbered)
      edits.push_back({layout.moves[i + 1].begin, 0, std::to_string(number) + "... "});
    p = play(p, game.moves[i]);
  }

  // Edits at the same offset must stay in the order they were added, so that a move's mark comes
  // before its new comment. They must not overlap either, because the copied length below is an
  // unsigned difference.
  std::stable_sort(edits.begin(), edits.end(),
                   [](const Edit& a, const Edit& b) { return a.at < b.at; });
  std::string out;
  std::size_t at = layout.begin;
  for (const Edit& e : edits) {
    out.append(text.substr(at, e.at - at));
    out += e.text;
    at = e.at + e.cut;
  }
  out.append(text.substr(at, layout.end - at));
  return out;
}

// Games are written as they are finished, so those before a damaged table are already in the
// output when this returns false. A game that cannot be read is reported through bad and skipped.
bool annotate_pgn(const probe::Prober& prober, std::istream& in, std::ostream& out,
                  const std::function<void(int number, const std::string& reason)>& bad,
                  AnnotateRun& run, probe::Error& error, std::size_t piece) {
  // The text is read a piece at a time; a game is taken once the piece holds
  // all of it, which a read that stops short of the piece's end proves: a
  // game ends at its result or at the next game's first tag.
  const probe::FenOptions options = game_options();
  std::string buffer;
  probe::PgnPlace place;
  // A request for 0 characters would read nothing and be taken for the end of the input.
  if (piece == 0) piece = 1;
  std::size_t want = piece;
  bool at_end = false;
  probe::PgnGame game;
  probe::PgnError game_error;
  probe::PgnLayout layout;
  GameNotes notes;
  for (;;) {
    // Reading works on a copy, so a game cut short by the end of the buffer can be read again from
    // place once more text is there.
    probe::PgnPlace next = place;
    const probe::PgnNext read =
        probe::read_next_pgn(buffer, next, game, game_error, options, &layout);
    if (!at_end && next.offset >= buffer.size()) {
      // Drops the games already handled, leaving the unfinished one at offset 0.
      buffer.erase(0, place.offset);
      place.offset = 0;
      const std::size_t had = buffer.size();
      buffer.resize(had + want);
      in.read(buffer.data() + had, static_cast<std::streamsize>(want));
      buffer.resize(had + static_cast<std::size_t>(in.gcount()));
      // Only an empty read counts as the end, after which a game that reaches the end of the
      // buffer is accepted as complete.
      at_end = in.gcount() == 0;
      // A game longer than a piece is read again with twice as much.
      want *= 2;
      continue;
    }
    want = piece;
    if (read == probe::PgnNext::END) break;
    ++run.games;
    if (read == probe::PgnNext::BAD_GAME) {
      ++run.bad;
      bad(run.games, game_error.message);
    } else {
      if (!annotate(prober, game, notes, error)) return false;
      if (notes.any()) ++run.annotated;
      // True from the second readable game on. With 3 games read and 2 of them bad the difference
      // is 1, so no blank line comes before the first one written.
      if (run.games - run.bad > 1) out << '\n';
      out << annotated_text(buffer, layout, game, notes) << '\n';
    }
    place = next;
  }
  return true;
}

// Handles only the first game in the text. On failure json is left as it was and message says why;
// error is filled only when a table is damaged.
bool annotation_json(const probe::Prober& prober, std::string_view text, std::string& json,
                     std::string& message, probe::Error& error) {
  probe::PgnPlace place;
  probe::PgnGame game;
  probe::PgnError game_error;
  probe::PgnLayout layout;
  const probe::PgnNext read =
      probe::read_next_pgn(text, place, game, game_error, game_options(), &layout);
  if (read != probe::PgnNext::GAME) {
    message = read == probe::PgnNext::END ? "no game in the text" : game_error.message;
    return false;
  }
  GameNotes notes;
  if (!annotate(prober, game, notes, error)) {
    message = error.message;
    return false;
  }
  using nlohmann::ordered_json;
  ordered_json j;
  j["tags"] = ordered_json::array();
  // Pairs in an array keep a repeated tag name, which the keys of an object could not.
  for (const probe::PgnTag& t : game.tags) j["tags"].push_back({t.name, t.value});
  j["fen"] = probe::write_fen(game.start);
  j["dtw"] = notes.start_dtw ? ordered_json(*notes.start_dtw) : ordered_json(nullptr);
  j["result"] = game.result;
  j["moves"] = ordered_json::array();
  Position p = game.start.position;
  const int first_side = p.side;
  int halfmove = game.start.halfmove_clock, fullmove = game.start.fullmove_number;
  for (std::size_t i = 0; i < game.moves.size(); ++i) {
    const MoveNote& note = notes.moves[i];
    const Move& m = game.moves[i];
    ordered_json move;
    move["number"] =
        game.start.fullmove_number + static_cast<int>((i + (first_side == BLACK)) / 2);
    move["side"] = p.side == WHITE ? "w" : "b";
    move["san"] = probe::write_san(p, m);
    move["uci"] = probe::write_uci(m);
    if (note.best) {
      // Built before the counters and p advance, because the best move starts from the same
      // position as the played one and has its own effect on the clock.
      const bool best_resets = note.best->capture || p.squares[note.best->from].type == PAWN_MAN;
      move["best"] = {
          {"san", probe::write_san(p, *note.best)},
          {"uci", probe::write_uci(*note.best)},
          {"fen", probe::write_fen(play(p, *note.best), best_resets ? 0 : halfmove + 1,
                                   fullmove + (p.side == BLACK))},
          {"dtw", note.best_dtw}};
    } else {
      move["best"] = nullptr;
    }
    // The counters as the game goes: the clock back to 0 at a capture or a
    // pawn's move, the number on after Black's move.
    const bool pawn = p.squares[m.from].type == PAWN_MAN;
    halfmove = m.capture || pawn ? 0 : halfmove + 1;
    if (p.side == BLACK) ++fullmove;
    p = play(p, m);
    move["fen"] = probe::write_fen(p, halfmove, fullmove);
    move["dtw"] = note.dtw ? ordered_json(*note.dtw) : ordered_json(nullptr);
    move["mark"] = note.mark == Mark::RESULT_CHANGED ? "??" : note.mark == Mark::SLOW ? "?" : "";
    j["moves"].push_back(std::move(move));
  }
  j["pgn"] = annotated_text(text, layout, game, notes);
  // Compact output on one line. Bytes that are not valid UTF-8, as older PGN files may hold, are
  // replaced instead of making dump throw.
  json = j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  return true;
}

}  // namespace triodex::api
