// The index of endings: its whole build (every set's walk, both sides to
// move, over sections already loaded) with one thread and with the server's
// default, and one training draw of a kind. The database is the one in
// TRIODEX_DATA (scripts/bench.sh sets it).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "api/ending_index.h"
#include "probe/probe.h"

namespace {

using namespace triodex;

const probe::Prober* shared_prober(benchmark::State& state) {
  static const std::unique_ptr<probe::Prober> prober = [] {
    const char* data = std::getenv("TRIODEX_DATA");
    probe::Error error;
    auto opened = data != nullptr ? probe::Prober::open(data, error) : nullptr;
    // Every section loaded before any clock starts.
    if (opened != nullptr) api::EndingIndex(*opened).rows(error);
    return opened;
  }();
  if (prober == nullptr) state.SkipWithError("set TRIODEX_DATA to a database");
  return prober.get();
}

void BM_index_build(benchmark::State& state) {
  const probe::Prober* prober = shared_prober(state);
  if (prober == nullptr) return;
  for (auto _ : state) {
    api::EndingIndex index(*prober, static_cast<int>(state.range(0)));
    probe::Error error;
    benchmark::DoNotOptimize(index.rows(error));
  }
}
BENCHMARK(BM_index_build)->Name("index/build/one_thread")->Arg(1)->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_index_build)->Name("index/build/server_threads")->Arg(0)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A draw walks the one set it lands in: a set of one against two here.
void BM_random_draw(benchmark::State& state) {
  const probe::Prober* prober = shared_prober(state);
  if (prober == nullptr) return;
  const api::EndingIndex index(*prober);
  api::Kind kind;
  std::string message;
  api::parse_kind("RvNN", "w", "win", "10", "20", kind, message);
  probe::Error error;
  index.rows(error);
  std::uint64_t seed = 0;
  for (auto _ : state) {
    api::Drawn drawn;
    benchmark::DoNotOptimize(index.draw(kind, seed++, drawn, error));
  }
}
BENCHMARK(BM_random_draw)->Name("index/random_draw/RvNN")->Unit(benchmark::kMillisecond);

}  // namespace
