#include "server/routes.h"

#include <charconv>
#include <random>

#include <nlohmann/json.hpp>

#include "api/annotate.h"
#include "api/answer.h"
#include "api/board_query.h"
#include "api/dtw_stats.h"
#include "api/ending_stats.h"
#include "api/pawn_stats.h"
#include "api/square_map.h"
#include "api/training_length.h"

namespace triodex::server {

namespace {

constexpr const char* index_text =
    "triodex-serve: Losing Chess endings of three men\n"
    "\n"
    "GET  /antichess?fen=FEN            result and moves, best first (JSON)\n"
    "POST /antichess                    one FEN a line: an array of answers\n"
    "GET  /antichess/mainline?fen=FEN   the optimal line to the end (JSON)\n"
    "GET  /antichess/pgn?fen=FEN        that line as PGN\n"
    "GET  /antichess/setup?fen=FEN      as /antichess, always 200: {status, answer}\n"
    "POST /antichess/annotate           a PGN game: its moves with their notes\n"
    "GET  /stats?ending=RvNN&side=w     complete statistics of an ending\n"
    "GET  /stats?ending=RvK&side=w&measure=dtw\n"
    "                                   any set's statistics in DTW plies\n"
    "GET  /board?white=R&black=Nd5,Ne5  the White man over every square\n"
    "GET  /board?white=Rh1&black=N,N&side=b\n"
    "                                   the Black men over every square\n"
    "GET  /board?fen=FEN&square=e5      the man on e5 over every square\n"
    "GET  /stats/endings                every ending's figures, both sides to move\n"
    "GET  /random?ending=RvNN&side=w&result=win&min=10&max=20&seed=7\n"
    "                                   a position of that kind, named by the seed\n"
    "GET  /random?ending=KvBB&level=hard  level easy, hard or longest\n"
    "GET  /health                       \"ok\", or \"warning\" and what is wrong\n";

// Lichess's codes: a FEN that cannot be read, or of no position of the game,
// is a bad request; a position that is not in the tables is not found.
int http_status(api::Status s) {
  switch (s) {
    case api::Status::OK: return 200;
    case api::Status::UNREADABLE:
    case api::Status::IMPOSSIBLE: return 400;
    case api::Status::OUTSIDE: return 404;
    case api::Status::DAMAGED: break;
  }
  return 500;
}

int http_status(const probe::Error& e) { return e.kind == probe::ErrorKind::DAMAGED ? 500 : 404; }

// /antichess answers as the lichess server does unless the caller asks for
// our strict form with strict=1 (or true): then a FEN must be one of our
// positions as it stands, and errors are JSON.
api::Form form_of(const ApiRequest& r) {
  const auto it = r.params.find("strict");
  const bool strict = it != r.params.end() && (it->second == "1" || it->second == "true");
  return strict ? api::Form::STRICT : api::Form::LICHESS;
}

// The lichess server's error bodies are the message as plain text.
ApiResponse lichess_error(int status, std::string_view message) {
  return {status, "text/plain; charset=utf-8", std::string(message), {}};
}

ApiResponse error_response(int status, std::string_view message) {
  return {status, "application/json", Routes::error_body(message), {}};
}

// The one value of a parameter, or nullptr when it is missing or repeated.
const std::string* param(const ApiRequest& r, const std::string& name) {
  if (r.params.count(name) != 1) return nullptr;
  return &r.params.find(name)->second;
}

std::string_view param_or_empty(const ApiRequest& r, const std::string& name) {
  const std::string* value = param(r, name);
  return value == nullptr ? std::string_view{} : std::string_view{*value};
}

// /stats of a set outside the console's sections: every position counted,
// lengths in plies.
ApiResponse pawn_stats(const probe::Prober& prober, const Material& set, int side) {
  api::PawnStats stats;
  probe::Error error;
  if (!api::pawn_stats(prober, set, side, stats, error))
    return error_response(http_status(error), error.message);
  return {200, "application/json", api::pawn_stats_json(stats), {}};
}

// The most men of a set the routes take: four where the database holds
// four-man sets, else three (and four-man names are refused as before).
int most_men(const probe::Prober& prober) { return prober.has_four_men() ? 4 : MOST_MEN; }

// /stats?measure=dtw: any set the database answers, in DTW plies.
ApiResponse dtw_stats(const probe::Prober& prober, const Material& set, int side) {
  api::DtwStats stats;
  probe::Error error;
  if (!api::dtw_stats(prober, set, side, stats, error))
    return error_response(http_status(error), error.message);
  return {200, "application/json", api::dtw_stats_json(stats), {}};
}

}  // namespace

std::string Routes::error_body(std::string_view message) {
  nlohmann::ordered_json j;
  j["error"] = message;
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string Routes::allowed_methods(std::string_view path) {
  if (path == "/antichess") return "GET, HEAD, POST, OPTIONS";
  if (path == "/antichess/annotate") return "POST, OPTIONS";
  if (path == "/antichess/mainline" || path == "/antichess/pgn" || path == "/stats" ||
      path == "/antichess/setup" || path == "/board" || path == "/stats/endings" ||
      path == "/random" || path == "/health" || path == "/")
    return "GET, HEAD, OPTIONS";
  return {};
}

ApiResponse Routes::handle(const ApiRequest& r) const {
  const std::string allowed = allowed_methods(r.path);
  if (allowed.empty()) return error_response(404, "no such path: " + r.path);
  if (r.method == "OPTIONS") {
    ApiResponse res{204, "", "", {{"Allow", allowed}}};
    res.headers.emplace_back("Access-Control-Allow-Methods", allowed);
    res.headers.emplace_back("Access-Control-Allow-Headers", "Content-Type");
    return res;
  }
  const bool get = r.method == "GET" || r.method == "HEAD";
  const bool post = r.method == "POST" && (r.path == "/antichess" || r.path == "/antichess/annotate");
  if (!get && !post) {
    ApiResponse res = error_response(405, r.method + " is not allowed on " + r.path);
    res.headers.emplace_back("Allow", allowed);
    return res;
  }
  // A parameter given twice has no one meaning; a repeated fen is refused
  // below with the message every fen route gives.
  for (auto it = r.params.begin(); it != r.params.end(); it = r.params.upper_bound(it->first))
    if (it->first != "fen" && r.params.count(it->first) > 1)
      return error_response(400, "the parameter " + it->first + " is given more than once");
  if (r.path == "/antichess/annotate") {
    if (!post) {
      ApiResponse res = error_response(405, r.method + " is not allowed on " + r.path);
      res.headers.emplace_back("Allow", allowed);
      return res;
    }
    return annotate(r);
  }
  if (r.path == "/") return {200, "text/plain; charset=utf-8", index_text, {}};
  if (r.path == "/health") {
    nlohmann::ordered_json j;
    j["status"] = warnings_.empty() ? "ok" : "warning";
    j["warnings"] = warnings_;
    return {200, "application/json", j.dump(), {}};
  }
  if (r.method == "POST") return batch(r);

  if (r.path == "/stats") {
    const std::string_view side = param_or_empty(r, "side");
    if (side != "w" && side != "b" && !side.empty())
      return error_response(400, "side is w or b");
    const int to_move = side == "b" ? BLACK : WHITE;
    const std::string_view measure = param_or_empty(r, "measure");
    if (measure != "dtw" && !measure.empty())
      return error_response(400, "measure is dtw, or left out");
    Material set;
    const int most = most_men(prober_);
    if (!parse_material(param_or_empty(r, "ending"), set, most))
      return error_response(400, material_refusal(most));
    // In DTW plies the index's names: each side's men highest first. Four
    // men have no other measure: no walk at request time could count them.
    if (measure == "dtw" || set.count() > MOST_MEN)
      return dtw_stats(prober_, set.canonical(), to_move);
    if (!is_section(set)) return pawn_stats(prober_, set, to_move);
    EndingStats stats;
    probe::Error error;
    if (!api::ending_stats(prober_, set, to_move, stats, error))
      return error_response(http_status(error), error.message);
    return {200, "application/json", api::stats_json(stats), {}};
  }
  if (r.path == "/stats/endings") {
    probe::Error error;
    const std::vector<api::IndexRow>* rows = index_->rows(error);
    if (rows == nullptr) return error_response(http_status(error), error.message);
    return {200, "application/json; charset=utf-8", api::index_json(*rows), {}};
  }
  if (r.path == "/random") return random(r);
  if (r.path == "/board" && r.params.count("fen") > 0) {
    api::SquareMap map;
    std::string message;
    const std::string* fen = param(r, "fen");
    if (fen == nullptr) return error_response(400, "give one fen parameter");
    if (!api::parse_square_map(*fen, param_or_empty(r, "square"), map, message, most_men(prober_)))
      return error_response(400, message);
    ApiResponse res;
    probe::Error error;
    if (!api::square_map_json(prober_, map, res.body, error))
      return error_response(http_status(error), error.message);
    return res;
  }
  if (r.path == "/board") {
    api::BoardQuery query;
    std::string message;
    if (!api::parse_board_query(param_or_empty(r, "white"), param_or_empty(r, "black"),
                                param_or_empty(r, "side"), query, message))
      return error_response(400, message);
    ApiResponse res;
    probe::Error error;
    if (!api::board_query_json(prober_, query, res.body, error))
      return error_response(http_status(error), error.message);
    return res;
  }

  // /antichess/setup is ours, for the board page: our form always.
  const api::Form form = r.path == "/antichess/setup" ? api::Form::STRICT : form_of(r);
  const bool lichess = form == api::Form::LICHESS;
  const std::string* fen = param(r, "fen");
  if (fen == nullptr)
    return lichess ? lichess_error(400, "give one fen parameter")
                   : error_response(400, "give one fen parameter");
  if (r.path == "/antichess/setup") {
    // For a page that checks a position a person typed: the status inside
    // the body, so that a refused position is no failed request.
    api::Reply reply = api::answer(prober_, *fen, api::Format::JSON);
    if (reply.status == api::Status::DAMAGED) return error_response(500, reply.error);
    return {200, "application/json",
            "{\"status\":" + std::to_string(http_status(reply.status)) +
                ",\"answer\":" + reply.body + "}",
            {}};
  }
  const api::Format format = r.path == "/antichess"          ? api::Format::JSON
                             : r.path == "/antichess/mainline" ? api::Format::MAINLINE
                                                               : api::Format::PGN;
  api::Reply reply = api::answer(prober_, *fen, format, form);
  if (reply.status != api::Status::OK) {
    if (lichess) return lichess_error(http_status(reply.status), reply.error);
    // Our strict form: errors are JSON whatever was asked.
    if (format == api::Format::PGN) reply.body = api::error_json(api::trim(*fen), reply.error);
    return {http_status(reply.status), "application/json", std::move(reply.body), {}};
  }
  if (format != api::Format::PGN) return {200, "application/json", std::move(reply.body), {}};
  reply.body += '\n';
  return {200,
          "application/x-chess-pgn",
          std::move(reply.body),
          {{"Content-Disposition", "attachment; filename=\"triodex.pgn\""}}};
}

ApiResponse Routes::random(const ApiRequest& r) const {
  api::Kind kind;
  std::string message;
  if (!api::parse_kind(param_or_empty(r, "ending"), param_or_empty(r, "side"),
                       param_or_empty(r, "result"), param_or_empty(r, "min"),
                       param_or_empty(r, "max"), kind, message, most_men(prober_)))
    return error_response(400, message);
  api::Level level;
  if (!api::parse_level(param_or_empty(r, "level"), level, message))
    return error_response(400, message);
  // Seeds that JavaScript's numbers hold exactly, so that a page can name
  // the position it was given; without one, any.
  constexpr std::uint64_t max_seed = (std::uint64_t{1} << 53) - 1;
  std::uint64_t seed = 0;
  const std::string_view seed_text = param_or_empty(r, "seed");
  if (seed_text.empty()) {
    seed = std::random_device{}();
  } else {
    const char* end = seed_text.data() + seed_text.size();
    const auto [ptr, ec] = std::from_chars(seed_text.data(), end, seed);
    if (ec != std::errc() || ptr != end || seed > max_seed)
      return error_response(400, "seed is a number from 0 to " + std::to_string(max_seed));
  }
  api::Drawn drawn;
  probe::Error error;
  const bool bounded = !param_or_empty(r, "min").empty() || !param_or_empty(r, "max").empty();
  if (!api::apply_level(*index_, level, bounded, kind, error))
    return error_response(http_status(error), error.message);
  if (!index_->draw(kind, seed, drawn, error))
    return error_response(http_status(error), error.message);
  return {200, "application/json", api::drawn_json(drawn), {}};
}

ApiResponse Routes::annotate(const ApiRequest& r) const {
  if (r.body.size() > limits_.batch_bytes)
    return error_response(413, "a game is at most " + std::to_string(limits_.batch_bytes) +
                                   " bytes");
  std::string json, message;
  probe::Error error;
  if (!api::annotation_json(prober_, r.body, json, message, error))
    return error.message.empty() ? error_response(400, message)
                                 : error_response(http_status(error), error.message);
  return {200, "application/json; charset=utf-8", std::move(json), {}};
}

ApiResponse Routes::batch(const ApiRequest& r) const {
  if (r.body.size() > limits_.batch_bytes)
    return error_response(413, "a batch is at most " + std::to_string(limits_.batch_bytes) +
                                   " bytes");
  // One FEN a line; a final newline ends the last line rather than starting
  // an empty one.
  std::vector<std::string_view> lines;
  std::string_view rest = r.body;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    lines.push_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
    if (lines.size() > limits_.batch_lines) break;
  }
  if (lines.size() > limits_.batch_lines)
    return error_response(413, "a batch is at most " + std::to_string(limits_.batch_lines) +
                                   " lines");
  ApiResponse res;
  res.body = "[";
  api::Reply reply;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Room for the whole answer once its first lines show their size: a
    // batch of 10,000 lines is some 27 MB, which doubling would take through
    // copies of up to twice that.
    if (i == 64) res.body.reserve(res.body.size() / 64 * lines.size() / 10 * 11);
    api::answer(prober_, lines[i], api::Format::JSON, reply);
    if (reply.status == api::Status::DAMAGED) return error_response(500, reply.error);
    if (i > 0) res.body += ',';
    res.body += reply.body;
  }
  res.body += ']';
  return res;
}

}  // namespace triodex::server
