// How fast the play bot gets through levels: whole runs, scene load to win or loss, headless on
// the virtual clock at the bot's default frame time. Reports levels per second.
#include <benchmark/benchmark.h>

#include <numeric>

#include "board/LevelData.h"
#include "bot/BotRunner.h"
#include "engine/core/Log.h"

namespace {

using KelvraMatch::BotRunner;

void PlayLevels(benchmark::State& state, bool tournament, std::vector<int> levels) {
  kelvra::Log::SetEcho(false);
  BotRunner runner(BotRunner::Options{});
  std::uint64_t seed = 1;
  std::int64_t runs = 0, wins = 0, frames = 0;
  for (auto _ : state) {
    for (int level : levels) {
      const auto before = runner.framesStepped();
      const auto r = runner.Play(tournament, level, seed++);
      frames += static_cast<std::int64_t>(runner.framesStepped() - before);
      wins += r.won ? 1 : 0;
      ++runs;
    }
  }
  state.counters["levels/s"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
  state.counters["frames/level"] = runs ? static_cast<double>(frames) / runs : 0.0;
  state.counters["win rate"] = runs ? static_cast<double>(wins) / runs : 0.0;
}

// Every shipped level once a round, campaign then tournament, in one runner: what
// `kelvra-bot --jobs 1` plays for the whole set, less the process's start.
void BM_BotEveryShippedLevel(benchmark::State& state) {
  kelvra::Log::SetEcho(false);
  BotRunner runner(BotRunner::Options{});
  std::vector<int> levels[2];
  for (int set = 0; set < 2; ++set) {
    levels[set].resize(static_cast<std::size_t>(KelvraMatch::CountLevels(set == 1)));
    std::iota(levels[set].begin(), levels[set].end(), 1);
  }
  std::int64_t runs = 0;
  for (auto _ : state)
    for (int set = 0; set < 2; ++set)
      for (int level : levels[set]) {
        benchmark::DoNotOptimize(runner.Play(set == 1, level, 1).score);
        ++runs;
      }
  state.counters["levels/s"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
}

void BM_BotCampaignLevels(benchmark::State& state) { PlayLevels(state, false, {1, 7, 13, 21, 33}); }
void BM_BotTournamentLevels(benchmark::State& state) { PlayLevels(state, true, {1, 8, 15}); }

BENCHMARK(BM_BotEveryShippedLevel)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_BotCampaignLevels)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BotTournamentLevels)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
