// How fast the server can check results: a headless replay of a play log (level file, seed, log
// in; how the level ended out), on one thread as on one of the server's workers. The logs are the
// bot's wins and losses on every shipped level. Reports replays per second: all levels together,
// and the median over the levels (the figure the server's capacity is planned with: 300 a second
// per core).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/LevelData.h"
#include "board/LevelReplay.h"
#include "bot/BotRunner.h"
#include "engine/core/Log.h"

namespace {

using namespace KelvraMatch;

struct Recorded {
  bool tournament = false;
  int level = 0;
  std::string levelText;
  std::uint64_t seed = 0;
  std::string log;
};

// The bot plays every shipped level once (on the main thread, which has the game's services), on
// the game's clock.
const std::vector<Recorded>& Logs() {
  static const std::vector<Recorded> logs = [] {
    std::vector<Recorded> out;
    kelvra::Log::SetEcho(false);
    BotRunner::Options options;
    options.frameSec = 1.0 / kGameFramesPerSecond;   // logs on the game's clock, as the server gets them
    BotRunner runner(options);
    for (int set = 0; set < 2; ++set) {
      const bool tournament = set == 1;
      for (int level = 1; level <= CountLevels(tournament); ++level) {
        const BotRunResult r = runner.Play(tournament, level, 1);
        out.push_back({tournament, level, *ReadTextResource(LevelResourceName(tournament, level)),
                       r.boardSeed, r.playLog});
      }
    }
    return out;
  }();
  return logs;
}

// One worker thread that runs the jobs it is given, one at a time, as a server's replay worker.
class Worker {
 public:
  Worker() : thread_([this] { Loop(); }) {}
  ~Worker() {
    {
      std::lock_guard lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  void Run(std::function<void()> job) {
    std::unique_lock lock(m_);
    job_ = std::move(job);
    cv_.notify_all();
    cv_.wait(lock, [this] { return !job_; });
  }

 private:
  void Loop() {
    std::unique_lock lock(m_);
    while (true) {
      cv_.wait(lock, [this] { return stop_ || job_; });
      if (stop_) return;
      job_();
      job_ = nullptr;
      cv_.notify_all();
    }
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::function<void()> job_;
  bool stop_ = false;
  std::thread thread_;
};

void BM_ReplayShippedLevels(benchmark::State& state) {
  const auto& logs = Logs();
  std::vector<double> levelSec(logs.size(), 0.0);
  std::int64_t replays = 0, invalid = 0;
  Worker worker;
  for (auto _ : state) {
    worker.Run([&] {
      for (std::size_t i = 0; i < logs.size(); ++i) {
        const Recorded& r = logs[i];
        const auto t0 = std::chrono::steady_clock::now();
        const ReplayVerdict v = ReplayLevel(r.levelText, r.tournament, r.seed, r.log);
        levelSec[i] += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(v.score);
        invalid += v.valid ? 0 : 1;
        ++replays;
      }
    });
  }
  std::vector<double> perLevel = levelSec;
  std::sort(perLevel.begin(), perLevel.end());
  const double rounds = static_cast<double>(state.iterations());
  const double median = perLevel[perLevel.size() / 2] / rounds;
  state.counters["replays/s"] = benchmark::Counter(static_cast<double>(replays), benchmark::Counter::kIsRate);
  state.counters["median level replays/s"] = median > 0 ? 1.0 / median : 0.0;
  state.counters["slowest level ms"] = perLevel.back() / rounds * 1000.0;
  state.counters["refused"] = static_cast<double>(invalid);
}
BENCHMARK(BM_ReplayShippedLevels)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace
