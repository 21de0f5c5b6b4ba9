// One position in, one answer out: read the FEN, ask the probe core, write
// the format asked for; every failure becomes the format's error form.
#include "api/answer.h"

#include "database/dtz_file.h"
#include "probe/pgn.h"

namespace triodex::api {

namespace {

Status status_of(probe::ErrorKind kind) {
  return kind == probe::ErrorKind::DAMAGED ? Status::DAMAGED : Status::OUTSIDE;
}

Status status_of(probe::FenErrorKind kind) {
  switch (kind) {
    case probe::FenErrorKind::SYNTAX: return Status::UNREADABLE;
    case probe::FenErrorKind::IMPOSSIBLE: return Status::IMPOSSIBLE;
    case probe::FenErrorKind::OUTSIDE: break;
  }
  return Status::OUTSIDE;
}

// Every position of three men or fewer, pawns and en passant squares
// included, and of four where the four-man files are there. The lichess form
// reads any number of men, as that server does; the probe says which are
// beyond the tables.
probe::FenOptions fen_options(const probe::Prober& prober) {
  return {.pawns = true, .max_men = prober.has_four_men() ? 4 : 3};
}
constexpr probe::FenOptions lichess_options{.pawns = true, .max_men = 64, .lenient = true};

void fail(Reply& reply, Status status, std::string_view fen, std::string message,
          Format format) {
  reply.status = status;
  reply.body =
      format == Format::JSON || format == Format::MAINLINE ? error_json(fen, message)
                                                           : error_text(fen, message);
  reply.error = std::move(message);
}

}  // namespace

std::string_view trim(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool line_to_end(const probe::Prober& prober, const Position& p, Line& line,
                 probe::Error& error, int halfmoves) {
  line.moves.clear();
  line.after.clear();
  if (!prober.probe(p, line.start, error)) return false;
  if (!prober.mainline(p, line.moves, error)) return false;
  // No step once the clock has reached 100.
  Position at = p;
  for (std::size_t i = 0; i < line.moves.size(); ++i) {
    if (halfmoves >= DTZ_RULE) {
      line.moves.resize(i);
      break;
    }
    const Move& m = line.moves[i];
    halfmoves = m.capture || at.squares[m.from].type == PAWN_MAN ? 0 : halfmoves + 1;
    at = play(at, m);
  }
  line.after.reserve(line.moves.size());
  at = p;
  for (const Move& m : line.moves) {
    at = play(at, m);
    probe::Result r;
    if (!prober.probe(at, r, error)) return false;
    line.after.push_back(r);
  }
  return true;
}

std::string mainline_pgn(const probe::Fen& fen, const Line& line) {
  probe::PgnGame game;
  game.start = fen;
  game.moves = line.moves;
  for (const probe::Result& r : line.after) game.dtw.emplace_back(r.dtw);
  // The line of a draw is empty and its end shows no winner: say it here.
  if (line.start.category == Outcome::DRAW) game.result = "1/2-1/2";
  std::string text = probe::write_pgn(game);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void answer(const probe::Prober& prober, std::string_view fen, Format format, Reply& reply,
            Form form) {
  fen = trim(fen);
  reply.status = Status::OK;
  reply.body.clear();
  reply.error.clear();

  probe::Fen read;
  probe::FenError fen_error;
  const bool lichess = form == Form::LICHESS;
  if (!probe::read_fen(fen, read, fen_error, lichess ? lichess_options : fen_options(prober))) {
    fail(reply, status_of(fen_error.kind), fen, std::move(fen_error.message), format);
    return;
  }
  const Position& p = read.position;
  probe::Error error;
  if (format == Format::JSON || format == Format::TEXT) {
    probe::Answer a;
    // Our strict form reads no clock: the results as the tables give them.
    if (!prober.answer(p, a, error, lichess ? read.halfmove_clock : 0, lichess)) {
      fail(reply, status_of(error.kind), fen, std::move(error.message), format);
      return;
    }
    if (format == Format::JSON)
      write_answer_json(reply.body, fen, p, a);
    else
      reply.body = answer_text(read, a);
    return;
  }
  Line line;
  if (!line_to_end(prober, p, line, error, lichess ? read.halfmove_clock : 0)) {
    fail(reply, status_of(error.kind), fen, std::move(error.message), format);
    return;
  }
  reply.body = format == Format::MAINLINE ? mainline_json(fen, p, line) : mainline_pgn(read, line);
}

Reply answer(const probe::Prober& prober, std::string_view fen, Format format, Form form) {
  Reply reply;
  answer(prober, fen, format, reply, form);
  return reply;
}

}  // namespace triodex::api
