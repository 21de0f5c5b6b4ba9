// The answer layer of triodex-probe and triodex-serve: one FEN in, its JSON
// answer with every move out, beside the cost of only copying the same bytes.
// The database is the one in TRIODEX_DATA (scripts/bench.sh sets it).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/answer.h"
#include "api/pawn_stats.h"
#include "probe/fen.h"
#include "probe/probe.h"
#include "support/random_endings.h"

namespace {

using namespace triodex;

// FENs with a pawn: two or three men, one against one or two of either
// colour, pawns on ranks 2 to 7, either side to move.
std::vector<std::string> random_pawn_fens() {
  std::vector<std::string> fens;
  for (const Position& p : testing::random_pawn_positions(4096, 2026))
    fens.push_back(probe::write_fen(p));
  return fens;
}

// FENs of every kind of ending, as triodex_bench_fens writes them.
std::vector<std::string> random_fens() {
  std::vector<std::string> fens;
  for (const Position& p : testing::random_positions(4096, 2024, 16))
    fens.push_back(probe::write_fen(p));
  return fens;
}

std::unique_ptr<probe::Prober> prober_or_skip(benchmark::State& state) {
  const char* data = std::getenv("TRIODEX_DATA");
  probe::Error error;
  auto prober = data != nullptr ? probe::Prober::open(data, error) : nullptr;
  if (prober == nullptr) state.SkipWithError("set TRIODEX_DATA to a database");
  return prober;
}

// Every section is loaded before the clock starts.
void BM_answer_json(benchmark::State& state, const std::vector<std::string>& fens) {
  const auto prober = prober_or_skip(state);
  if (prober == nullptr) return;
  api::Reply reply;
  std::size_t bytes = 0;
  for (const std::string& fen : fens) {
    api::answer(*prober, fen, api::Format::JSON, reply);
    bytes += reply.body.size() + 1;
  }
  std::size_t i = 0;
  for (auto _ : state) {
    api::answer(*prober, fens[i], api::Format::JSON, reply);
    benchmark::DoNotOptimize(reply.body.data());
    if (++i == fens.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::to_string(bytes / fens.size()) + " bytes an answer");
}
BENCHMARK_CAPTURE(BM_answer_json, random, random_fens())
    ->Name("tools/answer_json/random")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_answer_json, pawns, random_pawn_fens())
    ->Name("tools/answer_json/pawns")->Unit(benchmark::kMicrosecond);

// The statistics of a set with a pawn as /stats gives them: every position
// of the set probed, 187,488 for R v P+K; its table loaded beforehand.
void BM_pawn_stats(benchmark::State& state) {
  const auto prober = prober_or_skip(state);
  if (prober == nullptr) return;
  Material set;
  parse_material("RvPK", set);
  api::PawnStats stats;
  probe::Error error;
  if (!api::pawn_stats(*prober, set, WHITE, stats, error)) {
    state.SkipWithError(error.message.c_str());
    return;
  }
  for (auto _ : state) {
    api::pawn_stats(*prober, set, WHITE, stats, error);
    benchmark::DoNotOptimize(api::pawn_stats_json(stats));
  }
  state.SetLabel(std::to_string(stats.positions) + " positions");
}
BENCHMARK(BM_pawn_stats)->Name("tools/stats_json/RvPK")->Unit(benchmark::kMillisecond);

// The floor: the same answers' bytes copied into an output buffer.
void BM_copy_answers(benchmark::State& state) {
  const auto prober = prober_or_skip(state);
  if (prober == nullptr) return;
  static const std::vector<std::string> answers = [&] {
    std::vector<std::string> list;
    for (const std::string& fen : random_fens())
      list.push_back(api::answer(*prober, fen, api::Format::JSON).body + "\n");
    return list;
  }();
  std::string out;
  out.reserve(1 << 16);
  std::size_t i = 0;
  for (auto _ : state) {
    if (out.size() > 60000) out.clear();
    out += answers[i];
    benchmark::DoNotOptimize(out.data());
    if (++i == answers.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_copy_answers)->Name("tools/copy_answer_bytes/random")->Unit(benchmark::kMicrosecond);

}  // namespace
