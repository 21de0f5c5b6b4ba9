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
#include "probe/fen.h"
#include "probe/probe.h"
#include "support/random_endings.h"

namespace {

using namespace triodex;

// FENs of every kind of ending, as triodex_bench_fens writes them.
std::vector<std::string> random_fens() {
  std::vector<std::string> fens;
  for (const probe::Position& p : testing::random_positions(4096, 2024, 16))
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
void BM_answer_json(benchmark::State& state) {
  const auto prober = prober_or_skip(state);
  if (prober == nullptr) return;
  static const std::vector<std::string> fens = random_fens();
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
BENCHMARK(BM_answer_json)->Name("tools/answer_json/random")->Unit(benchmark::kMicrosecond);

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
