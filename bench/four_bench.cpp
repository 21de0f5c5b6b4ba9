// The four-man probing figures over a directory holding every four-man file
// and the three-man files (TRIODEX_FOUR_DATA; scripts/bench_four.sh makes
// or names one), the files' bytes in the system's page cache (no disk time):
//   four/answer/warm         an answer with all its moves, its blocks cached
//   four/answer/blocks_read  the same through a cache of 16 MiB, which keeps
//                            nearly none of the blocks the answers need
//   four/answer/cold         fresh random positions of every set, never one
//                            twice, through the default cache, full (the
//                            steady state of a server asked everywhere)
//   four/block/read          the floor: one block of a random set's depth-
//                            to-win or DTZ file read and decompressed
//   four/value/warm          the value alone, its blocks cached
// The answers' labels give the blocks read an answer: times the floor, what
// the decompression costs of it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board/four_index.h"
#include "database/four_dtz_file.h"
#include "database/four_file.h"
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

std::string per_answer(std::uint64_t blocks, std::size_t answers) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f blocks read an answer",
                answers == 0 ? 0.0 : static_cast<double>(blocks) / static_cast<double>(answers));
  return text;
}

// Answers of `count` positions in turn (seed 2026), each with every move
// and its result; `cache` bounds the decompressed blocks kept. Before the
// clock starts, `warm` answers the positions themselves once (their blocks
// cached); otherwise 2,000 other positions are answered, which load the
// three-man tables and fill the cache with blocks of other positions.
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
  for (const Position& p : warm ? list : bench::random_four_positions(2000, 99)) {
    if (!prober->answer(p, answer, error)) {
      state.SkipWithError(error.message.c_str());
      return;
    }
    moves += answer.moves.size();
  }
  const std::uint64_t before = prober->four_blocks_read();
  std::size_t i = 0, answered = 0;
  for (auto _ : state) {
    if (!prober->answer(list[i], answer, error)) {
      state.SkipWithError(error.message.c_str());
      return;
    }
    benchmark::DoNotOptimize(answer.moves.data());
    ++answered;
    if (++i == list.size()) i = 0;
  }
  std::string label = per_answer(prober->four_blocks_read() - before, answered);
  if (warm) label += ", " + std::to_string(moves / list.size()) + " moves on average";
  state.SetLabel(label);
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

// A block of one of 64 random sets' files, depth to win or DTZ in turn,
// read (pread from the page cache), its sums checked and decompressed.
void BM_block(benchmark::State& state) {
  const auto& sets = four::four_sets();
  std::mt19937 rng(2028);
  std::vector<std::unique_ptr<FourFile>> files;
  while (files.size() < 64) {
    const four::FourSet& set = sets[rng() % sets.size()];
    const std::uint64_t per_side = four::FourIndex(set).per_side();
    const bool dtz = files.size() % 2 == 1;
    auto file = std::make_unique<FourFile>();
    std::string error;
    const std::string path = directory + "/" + (dtz ? four_dtz_file_name(set.name()) : four_file_name(set.name()));
    if (!(dtz ? open_four_dtz(*file, path, set.name(), per_side, error)
              : file->open(path, set.name(), per_side, error))) {
      state.SkipWithError(error.c_str());
      return;
    }
    files.push_back(std::move(file));
  }
  std::vector<std::uint8_t> block;
  std::string error;
  std::size_t i = 0, values = 0;
  for (auto _ : state) {
    const FourFile& file = *files[i++ % files.size()];
    if (!file.read_block(static_cast<int>(rng() % static_cast<unsigned>(file.blocks())), block, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    values += block.size();
    benchmark::DoNotOptimize(block.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(values));
  state.SetLabel("blocks of " + std::to_string(files[0]->block_size()) + " bytes");
}

}  // namespace

int main(int argc, char** argv) {
  const char* d = std::getenv("TRIODEX_FOUR_DATA");
  if (d == nullptr || *d == '\0') {
    std::fprintf(stderr, "four_bench: TRIODEX_FOUR_DATA names no directory\n");
    return 2;
  }
  directory = d;
  const std::size_t default_cache = probe::ProbeOptions{}.four_cache_bytes;
  // Warm: 64 positions of random sets, their blocks (and their moves') well
  // inside the default cache.
  benchmark::RegisterBenchmark("four/answer/warm", BM_answer, 64, default_cache, true)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("four/answer/blocks_read", BM_answer, 4096, std::size_t{16} << 20, false)
      ->Unit(benchmark::kMicrosecond);
  // More positions than the runs answer: none comes back.
  benchmark::RegisterBenchmark("four/answer/cold", BM_answer, 50000, default_cache, false)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("four/block/read", BM_block)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("four/value/warm", BM_value)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
