// triodex-probe --annotate over a file of 10,000 games, half played at
// random from the initial position (through our endings near their end, or
// never in them), half from our endings by the database's moves with one in
// four random: the whole run in memory, beside reading the same games only.
// The database is the one in TRIODEX_DATA (scripts/bench.sh sets it).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "api/annotate.h"
#include "probe/pgn.h"
#include "probe/probe.h"
#include "support/random_games.h"

namespace {

using namespace triodex;

constexpr int games = 10000;

std::unique_ptr<probe::Prober> open_or_skip(benchmark::State& state) {
  const char* data = std::getenv("TRIODEX_DATA");
  probe::Error error;
  auto prober = data != nullptr ? probe::Prober::open(data, error) : nullptr;
  if (prober == nullptr) state.SkipWithError("set TRIODEX_DATA to a database");
  return prober;
}

const std::string& game_file(const probe::Prober& prober) {
  static const std::string text = [&] {
    testing::RandomGames random(2026);
    std::string t;
    for (int g = 0; g < games; ++g)
      t += g % 2 == 0 ? random.from_start() : random.from_ending(prober, 4);
    return t;
  }();
  return text;
}

void BM_read_games(benchmark::State& state) {
  const auto prober = open_or_skip(state);
  if (prober == nullptr) return;
  const std::string& text = game_file(*prober);
  const probe::FenOptions options = api::game_options();
  for (auto _ : state) {
    probe::PgnPlace place;
    probe::PgnGame game;
    probe::PgnError error;
    probe::PgnLayout layout;
    int read = 0;
    while (probe::read_next_pgn(text, place, game, error, options, &layout) ==
           probe::PgnNext::GAME)
      ++read;
    if (read != games) state.SkipWithError("a game did not read");
    benchmark::DoNotOptimize(read);
  }
  state.SetLabel(std::to_string(text.size() / 1000) + " kB");
}
BENCHMARK(BM_read_games)->Name("tools/annotate/10000_games_reading_only")->Unit(benchmark::kMillisecond);

void BM_annotate_games(benchmark::State& state) {
  const auto prober = open_or_skip(state);
  if (prober == nullptr) return;
  const std::string& text = game_file(*prober);
  std::size_t written = 0;
  for (auto _ : state) {
    std::istringstream in(text);
    std::ostringstream out;
    api::AnnotateRun run;
    probe::Error error;
    if (!api::annotate_pgn(*prober, in, out, [](int, const std::string&) {}, run, error))
      state.SkipWithError(error.message.c_str());
    written = out.str().size();
    benchmark::DoNotOptimize(written);
  }
  state.SetLabel(std::to_string(written / 1000) + " kB written");
}
BENCHMARK(BM_annotate_games)->Name("tools/annotate/10000_games")->Unit(benchmark::kMillisecond);

}  // namespace
