// The HTTP API of triodex-serve as plain requests and responses, without a
// socket: each route is a thin handler over src/api, so that the server's
// bodies are byte for byte those of triodex-probe.
//
//   GET  /antichess?fen=FEN            the answer of triodex-probe --json
//   POST /antichess                    one FEN a line: a JSON array of answers
//   GET  /antichess/mainline?fen=FEN   the answer of triodex-probe --mainline
//   GET  /antichess/pgn?fen=FEN        that line as PGN, for download
//   POST /antichess/annotate           a PGN game: its moves with their notes
//   GET  /stats?ending=RvNN&side=w     the complete statistics of an ending
//   GET  /board?white=R&black=Nd5,Ne5  the "?" queries as 8x8 grids
//   GET  /board?white=Rh1&black=N,N&side=b
//   GET  /stats/endings                the index: every ending's figures
//   GET  /random?ending=RvNN&side=w&result=win&min=10&max=20&seed=7
//                                      a position of that kind, drawn by the seed
//   GET  /health                       "ok", or "warning" and what is wrong
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/ending_index.h"
#include "probe/probe.h"

namespace triodex::server {

struct ApiRequest {
  std::string method;  // "GET", "POST", ...
  std::string path;    // without the query
  std::multimap<std::string, std::string> params;  // the query, decoded
  std::string body;
};

struct ApiResponse {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct Limits {
  // Lines of one batch POST; a longer batch is refused with 413.
  std::size_t batch_lines = 10000;
  // Bytes of one batch body: 10,000 FENs of up to 100 characters.
  std::size_t batch_bytes = 1000000;
};

class Routes {
 public:
  Routes(const probe::Prober& prober, Limits limits = {})
      : prober_(prober), limits_(limits), index_(std::make_unique<api::EndingIndex>(prober)) {}

  ApiResponse handle(const ApiRequest& request) const;

  const Limits& limits() const { return limits_; }

  // A warning about the database that GET /health reports, such as a mixed
  // set; added before the server starts.
  void add_warning(std::string warning) { warnings_.push_back(std::move(warning)); }

  // The methods a path answers, as for an Allow header ("GET, HEAD,
  // OPTIONS"), or empty for a path that is none of ours.
  static std::string allowed_methods(std::string_view path);

  // A JSON error body: {"error": message}.
  static std::string error_body(std::string_view message);

 private:
  ApiResponse batch(const ApiRequest& request) const;
  ApiResponse annotate(const ApiRequest& request) const;
  ApiResponse random(const ApiRequest& request) const;

  const probe::Prober& prober_;
  Limits limits_;
  std::vector<std::string> warnings_;
  // Built by the first request that needs it, then shared by all.
  std::unique_ptr<api::EndingIndex> index_;
};

}  // namespace triodex::server
