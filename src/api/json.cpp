// The JSON forms of an answer. The per-position answer is the hot path of a
// batch (a few kilobytes for every position, 100,000 positions a second): it
// is appended directly to one reused string, its only free text (the FEN as
// given) escaped by nlohmann's serializer. The rarer shapes are built as
// nlohmann ordered JSON, which keeps the keys in the order written.
#include <charconv>

#include <nlohmann/json.hpp>

#include "api/answer.h"
#include "probe/san.h"

namespace triodex::api {

namespace {

using nlohmann::ordered_json;

// Invalid UTF-8 in a line of input becomes U+FFFD instead of an exception.
std::string dump(const ordered_json& j) {
  return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

void append_int(std::string& out, int value) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void append_bool(std::string& out, bool value) { out += value ? "true" : "false"; }

// The capture distance in plies, or null for a position with a pawn, whose
// distance is not computed: never a number that might be wrong.
void append_dtc(std::string& out, const probe::Result& r) {
  if (r.has_dtc && r.known)
    append_int(out, r.dtc);
  else
    out += "null";
}

// The same distance in moves, signed, as the lichess server gives its DTC:
// a win of 2n plies (the loser's capture last) and a loss of 2n - 1 plies
// are n moves.
void append_dtc_moves(std::string& out, const probe::Result& r) {
  if (!r.has_dtc || !r.known) {
    out += "null";
    return;
  }
  const int plies = r.dtc < 0 ? -r.dtc : r.dtc;
  append_int(out, r.dtc < 0 ? -((plies + 1) / 2) : (plies + 1) / 2);
}

// The distance to zeroing: a number wherever the tables reach.
void append_dtz(std::string& out, const probe::Result& r) {
  if (r.known)
    append_int(out, r.dtz);
  else
    out += "null";
}

ordered_json dtz_json(const probe::Result& r) {
  return r.known ? ordered_json(r.dtz) : ordered_json(nullptr);
}

// The keys that describe a position, from `checkmate` to `category`, for the
// side to move there. There is no check, so `checkmate` stays false; a side
// that has no men, or men and no move, has won.
void append_position_keys(std::string& out, const probe::Result& r, probe::RuleCategory category) {
  const bool stalemate = r.game_end == GameEnd::NO_MOVES;
  const bool won = r.game_end == GameEnd::NO_MEN || stalemate;
  const bool lost = r.game_end == GameEnd::OPPONENT_NONE;
  out += "\"checkmate\":false,\"stalemate\":";
  append_bool(out, stalemate);
  out += ",\"variant_win\":";
  append_bool(out, won);
  out += ",\"variant_loss\":";
  append_bool(out, lost);
  out += ",\"insufficient_material\":";
  append_bool(out, r.insufficient_material);
  out += ",\"dtz\":";
  append_dtz(out, r);
  out += ",\"precise_dtz\":";
  append_dtz(out, r);
  out += ",\"dtm\":null,\"dtw\":";
  if (r.known)
    append_int(out, r.dtw);
  else
    out += "null";
  out += ",\"dtc\":";
  append_dtc_moves(out, r);
  out += ",\"capture_plies\":";
  append_dtc(out, r);
  out += ",\"category\":\"";
  out += probe::category_name(category);
  out += '"';
}

// UCI and SAN of our moves are made of square names, piece letters, `x` and
// `=`: nothing that needs escaping.
void append_plain_string(std::string& out, std::string_view text) {
  out += '"';
  out += text;
  out += '"';
}

}  // namespace

void write_answer_json(std::string& out, std::string_view fen, const Position& p,
                       const probe::Answer& answer) {
  out += "{\"fen\":";
  out += dump(ordered_json(fen));
  out += ',';
  append_position_keys(out, answer.result, answer.category);
  out += ",\"moves\":[";
  // Every legal move is in the answer: SAN's disambiguation needs no list of
  // its own.
  std::vector<Move> legal;
  legal.reserve(answer.moves.size());
  for (const probe::MoveInfo& info : answer.moves) legal.push_back(info.move);
  bool first = true;
  for (const probe::MoveInfo& info : answer.moves) {
    if (!first) out += ',';
    first = false;
    out += "{\"uci\":";
    append_plain_string(out, probe::write_uci(info.move));
    out += ",\"san\":";
    append_plain_string(out, probe::write_san(p, info.move, legal));
    // Captures and pawn moves zero the fifty-move clock. A conversion changes
    // the material, as the lichess server means it: a capture, or a
    // promotion, which leaves a set without that pawn.
    const bool zeroing = info.move.capture || p.squares[info.move.from].type == PAWN_MAN;
    out += ",\"zeroing\":";
    append_bool(out, zeroing);
    out += ",\"conversion\":";
    append_bool(out, info.move.capture || info.move.promotion >= 0);
    out += ',';
    append_position_keys(out, info.after, info.category);
    out += '}';
  }
  out += "]}";
}

std::string error_json(std::string_view fen, std::string_view message) {
  ordered_json j;
  j["fen"] = fen;
  j["error"] = message;
  return dump(j);
}

std::string mainline_json(std::string_view fen, const Position& p, const Line& line) {
  ordered_json j;
  j["fen"] = fen;
  j["dtz"] = dtz_json(line.start);
  j["precise_dtz"] = dtz_json(line.start);
  j["dtw"] = line.start.dtw;
  ordered_json steps = ordered_json::array();
  Position at = p;
  for (std::size_t i = 0; i < line.moves.size(); ++i) {
    const Move& m = line.moves[i];
    ordered_json step;
    step["uci"] = probe::write_uci(m);
    step["san"] = probe::write_san(at, m);
    step["dtz"] = dtz_json(line.after[i]);
    step["precise_dtz"] = dtz_json(line.after[i]);
    step["dtw"] = line.after[i].dtw;
    steps.push_back(std::move(step));
    at = play(at, m);
  }
  j["mainline"] = std::move(steps);
  // The winner of the game where the line ends: none where it stops short of
  // the end, at a draw or where the clock ran out.
  const probe::Result& end = line.moves.empty() ? line.start : line.after.back();
  const int side_at_end = line.moves.size() % 2 == 0 ? p.side : opponent(p.side);
  const int side = end.game_end == GameEnd::NONE ? -1 : winner(side_at_end, end);
  if (side < 0)
    j["winner"] = nullptr;
  else
    j["winner"] = side == WHITE ? "w" : "b";
  return dump(j);
}

}  // namespace triodex::api
