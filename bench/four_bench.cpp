// The four-man probing figures over a directory holding every four-man file
// and the three-man files (TRIODEX_FOUR_DATA; scripts/bench_four.sh makes
// or names one): an answer with all its moves with its blocks in the cache,
// the same when every block must be read and decompressed (the file's bytes
// in the system's page cache: no disk time), and the value alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "four_positions.h"
#include "probe/probe.h"

using namespace triodex;

namespace {

std::string directory;

std::unique_ptr<probe::Prober> open(std::size_t cache) {
  probe::Error error;
  probe::ProbeOptions options;
  options.four_cache_bytes = cache;
  auto p = probe::Prober::open(directory, options, error);
  if (!p) std::fprintf(stderr, "four_bench: %s\n", error.message.c_str());
  return p;
}

// Answers of `count` positions in turn, each with every move and its
// result; `cache` bounds the decompressed blocks kept. With a warm cache the
// positions are answered once before the clock starts.
void BM_answer(benchmark::State& state, std::size_t count, std::size_t cache, bool warm) {
  const auto prober = open(cache);
  if (!prober) {
    state.SkipWithError("no database");
    return;
  }
  const auto list = bench::random_four_positions(count, 2026);
  probe::Answer answer;
  probe::Error error;
  std::size_t moves = 0;
  if (warm)
    for (const Position& p : list) {
      if (!prober->answer(p, answer, error)) {
        state.SkipWithError(error.message.c_str());
        return;
      }
      moves += answer.moves.size();
    }
  std::size_t i = 0;
  for (auto _ : state) {
    if (!prober->answer(list[i], answer, error)) {
      state.SkipWithError(error.message.c_str());
      return;
    }
    benchmark::DoNotOptimize(answer.moves.data());
    if (++i == list.size()) i = 0;
  }
  if (warm) state.SetLabel(std::to_string(moves / list.size()) + " moves on average");
}

void BM_value(benchmark::State& state) {
  const auto prober = open(probe::ProbeOptions{}.four_cache_bytes);
  if (!prober) {
    state.SkipWithError("no database");
    return;
  }
  const auto list = bench::random_four_positions(256, 2027);
  probe::Result r;
  probe::Error error;
  for (const Position& p : list) (void)prober->probe(p, r, error);
  std::size_t i = 0;
  for (auto _ : state) {
    if (!prober->probe(list[i], r, error)) {
      state.SkipWithError(error.message.c_str());
      return;
    }
    benchmark::DoNotOptimize(r);
    if (++i == list.size()) i = 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* d = std::getenv("TRIODEX_FOUR_DATA");
  if (d == nullptr || *d == '\0') {
    std::fprintf(stderr, "four_bench: TRIODEX_FOUR_DATA names no directory\n");
    return 2;
  }
  directory = d;
  // Warm: 64 positions of random sets, their blocks (and their moves') well
  // inside the default cache. Cold: 4096 positions of random sets through a
  // cache of 16 MiB, which holds 256 of the files' 50,000 blocks: nearly every
  // block an answer needs is read and decompressed.
  benchmark::RegisterBenchmark("four/answer/warm", BM_answer, 64, probe::ProbeOptions{}.four_cache_bytes, true)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("four/answer/blocks_read", BM_answer, 4096, std::size_t{16} << 20, false)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("four/value/warm", BM_value)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
