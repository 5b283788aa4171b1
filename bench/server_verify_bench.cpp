// How many level results one kelvra-server takes a second: the result as the game sends it (the
// attempt's id, the score, the stars and the play log) over loopback to a server in this
// process, replayed on the server's replay threads, then written. The logs are the play bot's
// wins on every shipped level, on boards dealt from seeds the server issued. Reported per replay
// thread (one core each), beside the replay alone (level_replay_bench) and the target of 300
// levels a second per core.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "board/LevelData.h"
#include "bot/BotRunner.h"
#include "engine/core/Log.h"
#include "server/Server.h"
#include "server/core/Text.h"
#include "server/service/LevelFiles.h"
#include "server/store/Store.h"

namespace {

using namespace kelvra::server;

struct Win {
  bool tournament = false;
  int level = 0;
  std::uint64_t boardSeed = 0;
  std::string log;
  int score = 0, stars = 0;
  double gameSec = 0;
};

// A win of the bot on every shipped level it wins within ten seeds.
const std::vector<Win>& Wins() {
  static const std::vector<Win> wins = [] {
    std::vector<Win> out;
    kelvra::LogCapture quiet;
    KelvraMatch::BotRunner bot(KelvraMatch::BotRunner::Options{});
    for (bool tournament : {false, true})
      for (int level = 1; level <= KelvraMatch::CountLevels(tournament); ++level)
        for (std::uint64_t seed = 1; seed <= 10; ++seed) {
          KelvraMatch::BotRunResult r = bot.Play(tournament, level, seed);
          if (!r.won) continue;
          out.push_back({tournament, level, r.boardSeed, r.playLog, r.score, r.stars, r.gameSec});
          break;
        }
    return out;
  }();
  return wins;
}

std::string Post(httplib::Client& http, const std::string& cookie, const std::string& script,
                 const std::vector<std::pair<std::string, std::string>>& fields) {
  httplib::MultipartFormDataItems items;
  for (const auto& [k, v] : fields) items.push_back({k, v, "", ""});
  auto r = http.Post(("/Game/KelvraMatch/" + script).c_str(), httplib::Headers{{"Cookie", cookie}}, items);
  return r ? r->body : "<no reply>";
}

// A server with one player per win, each at that win's level, and a client per player.
class Bench {
 public:
  explicit Bench(int replayThreads) {
    dir_ = std::filesystem::temp_directory_path() / ("kelvra-verify-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    ServerOptions o;
    o.port = 0;
    o.dbPath = (dir_ / "kelvra.db").string();
    o.configPath = std::string(KELVRA_SOURCE_DIR) + "/assets/GameConfigData.json";
    o.logOut = nullptr;
    o.clock = clock_;
    o.settings.hash = *HashSetting::Parse("min");
    o.settings.writesPerSecond = 0;
    o.settings.signInsPerMinute = 0;
    o.settings.registrationsPerHour = 0;
    o.settings.replayThreads = replayThreads;
    o.settings.sweepIntervalSec = 0;
    // The attempts are dealt the seeds the bot's boards were dealt from.
    o.settings.newSeed = [this] { return nextSeed_.load(); };
    server_ = std::make_unique<KelvraServer>(o);
    std::string error;
    if (!server_->Start(&error)) throw std::runtime_error(error);
    Writer& writer = server_->Service().WriterForTests();
    writer.Run(
        [now = clock_->NowSec()](Db& db) {
          store::InsertTournament(db, store::Tournament{"cup", "Cup", now - 60, now + 365 * 86400, true, "", 1, 20, 0, 0});
          return std::string("ok");
        },
        "fail");
    for (size_t i = 0; i < Wins().size(); ++i) {
      Player p;
      p.name = "player" + std::to_string(i);
      p.http = std::make_unique<httplib::Client>("127.0.0.1", server_->Port());
      p.http->set_keep_alive(true);
      p.http->set_tcp_nodelay(true);
      Post(*p.http, "", "KelvraAPI.php", {{"field", p.name + ",p@example.com,secret1"}, {"action", "register"}});
      auto r = p.http->Post("/Game/KelvraMatch/KelvraAPI.php", "field=" + p.name + ",secret1&action=login",
                            "application/x-www-form-urlencoded");
      std::string set = r ? r->get_header_value("Set-Cookie") : "";
      p.cookie = set.substr(0, set.find(';'));
      players_.push_back(std::move(p));
    }
  }
  ~Bench() {
    server_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Each player at the level of its win, with an open attempt for it; then the time the
  // longest win took passes on the server's clock.
  void Prepare() {
    Writer& writer = server_->Service().WriterForTests();
    double longest = 0;
    for (size_t i = 0; i < players_.size(); ++i) {
      const Win& w = Wins()[i];
      Player& p = players_[i];
      writer.Run(
          [name = p.name, w](Db& db) {
            if (w.tournament) {
              if (!store::EntryLevel(db, "cup", name)) store::InsertEntry(db, "cup", name, w.level, 0);
              store::UpdateEntry(db, "cup", name, w.level, 0);
            } else {
              store::UpdateProgress(db, name, "", w.level - 1, 0);
            }
            return std::string("ok");
          },
          "fail");
      nextSeed_ = w.boardSeed;
      std::string digest = Sha256Hex(*KelvraMatch::ReadTextResource(KelvraMatch::LevelResourceName(w.tournament, w.level)));
      std::string reply =
          w.tournament ? Post(*p.http, p.cookie, "Tournament.php",
                              {{"action", "StartTournamentLevel"},
                               {"data", p.name + ",cup," + std::to_string(w.level) + "," + digest}})
                       : Post(*p.http, p.cookie, "Campaign.php",
                              {{"data", p.name + "," + std::to_string(w.level) + "," + digest},
                               {"action", "StartCampaignLevel"}});
      auto parts = Split(reply, '|');
      if (parts.size() != 3 || parts[0] != "true") throw std::runtime_error("no attempt: " + reply);
      p.attempt = parts[1];
      longest = std::max(longest, w.gameSec);
    }
    clock_->AdvanceSec(static_cast<int64_t>(longest) + 5);
  }

  // Every player sends its result, `clients` at a time; the number taken.
  int64_t SendAll(int clients) {
    std::atomic<size_t> next{0};
    std::atomic<int64_t> taken{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
      threads.emplace_back([&] {
        for (size_t i; (i = next++) < players_.size();) {
          const Win& w = Wins()[i];
          Player& p = players_[i];
          std::string reply;
          // A full replay queue answers "busy" at once and keeps the attempt: sent again.
          do reply =
              w.tournament
                  ? Post(*p.http, p.cookie, "Tournament.php",
                         {{"action", "SaveTournament"},
                          {"data", p.name + ",cup," + p.attempt + "," + std::to_string(w.score)},
                          {"log", w.log}})
                  : Post(*p.http, p.cookie, "Campaign.php",
                         {{"data", p.name + "," + std::to_string(w.level) + "," + std::to_string(w.stars) + "," +
                                       p.attempt + "," + std::to_string(w.score)},
                          {"action", "SaveCampaignLevel"},
                          {"log", w.log}});
          while (reply == "false|The server is busy, please try again." &&
                 (std::this_thread::sleep_for(std::chrono::milliseconds(2)), true));
          if (reply.rfind("true|", 0) == 0)
            ++taken;
          else if (std::getenv("KELVRA_BENCH_VERBOSE"))
            std::fprintf(stderr, "%s level %d: %s\n", w.tournament ? "tournament" : "campaign", w.level, reply.c_str());
        }
      });
    for (auto& t : threads) t.join();
    return taken;
  }

  size_t Players() const { return players_.size(); }
  Metrics& ServerMetrics() { return server_->Service().MetricsRegistry(); }

 private:
  struct Player {
    std::string name, cookie, attempt;
    std::unique_ptr<httplib::Client> http;
  };
  std::filesystem::path dir_;
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(1798113600000);
  std::atomic<std::uint64_t> nextSeed_{0};
  std::unique_ptr<KelvraServer> server_;
  std::vector<Player> players_;
};

void BM_VerifiedResults(benchmark::State& state) {
  const int replayThreads = static_cast<int>(state.range(0));
  Bench bench(replayThreads);
  int64_t taken = 0, sent = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench.Prepare();
    state.ResumeTiming();
    // Three clients per replay thread: one result replayed, one waiting, one on its way; a
    // result beyond the queue is told "busy" and sent again.
    taken += bench.SendAll(3 * replayThreads);
    sent += static_cast<int64_t>(bench.Players());
  }
  state.counters["results/s"] = benchmark::Counter(static_cast<double>(taken), benchmark::Counter::kIsRate);
  state.counters["results/s per replay thread"] =
      benchmark::Counter(static_cast<double>(taken) / replayThreads, benchmark::Counter::kIsRate);
  state.counters["refused"] = static_cast<double>(sent - taken);
  state.counters["levels"] = static_cast<double>(bench.Players());
  const auto& replay = bench.ServerMetrics().Histogram("kelvra_replay_seconds");
  state.counters["replay ms"] = replay.Count() ? replay.Sum() / double(replay.Count()) * 1000 : 0;
}
BENCHMARK(BM_VerifiedResults)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
