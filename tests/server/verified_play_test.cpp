// Results of the real board: the play bot's games, sent as the game sends them, replayed by the
// server's own copy of the board before they count.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <regex>
#include <random>

#include "board/LevelData.h"
#include "board/PlayLog.h"
#include "bot/BotRunner.h"
#include "engine/core/Log.h"
#include "server/core/Text.h"
#include "server/store/AttemptStore.h"
#include "tests/server/ServerFixture.h"

namespace kelvra::server::testing {
namespace {

using KelvraMatch::BotRunner;
using KelvraMatch::BotRunResult;
using ::testing::StartsWith;

class VerifiedPlay : public ServerTest {
 protected:
  void SetUp() override {
    replay_ = &KelvraMatch::ReplayLevel;
    // The server's seeds come from a fixed sequence here, so a failure names a game that can
    // be played again.
    configure_ = [](ServerOptions& o) {
      o.settings.newSeed = [seeds = std::make_shared<std::mt19937_64>(20270104)] { return (*seeds)(); };
    };
    ServerTest::SetUp();
  }

  // The bot plays the level on the board the attempt's seed deals, as a game started for it
  // (a bot that has played other levels before carries some of their state into the next one).
  BotRunResult Play(bool tournament, int level, const LevelStart& start) {
    kelvra::LogCapture quiet;
    bot_.reset();  // one engine at a time
    bot_ = std::make_unique<BotRunner>(BotRunner::Options{});
    BotRunResult r = bot_->Play(tournament, level, start.seed, start.seed);
    EXPECT_EQ(r.boardSeed, start.seed);
    return r;
  }

  // Lets as much time pass on the server's clock as the level took.
  void Wait(const BotRunResult& r) { clock_->AdvanceSec(static_cast<int64_t>(std::ceil(r.gameSec)) + 1); }

  // The player's campaign progress up to `level` - 1 (so `level` is the next one).
  void ReachCampaign(const std::string& user, int level) {
    std::string u = user;
    server_->Service().WriterForTests().Run(
        [u, level](Db& db) {
          store::UpdateProgress(db, u, level > 1 ? std::to_string(level - 1) + ":1" : "", level - 1, 1);
          return std::string("ok");
        },
        "fail");
  }
  void ReachTournament(const std::string& user, const std::string& tour, int level) {
    std::string u = user, t = tour;
    server_->Service().WriterForTests().Run(
        [u, t, level](Db& db) {
          store::UpdateEntry(db, t, u, level, 1);
          return std::string("ok");
        },
        "fail");
  }

  std::unique_ptr<BotRunner> bot_ = std::make_unique<BotRunner>(BotRunner::Options{});
};

TEST_F(VerifiedPlay, TheBotsWinsOnEveryShippedLevelAreTaken) {
  AddTournament("cup", -60, 30 * 24 * 3600, KelvraMatch::CountLevels(true));  // every shipped tournament level
  GameClient ann = Player("ann");
  ASSERT_EQ(ann.Tournament("SaveTournament", "ann,cup"), "true|Entered the tournament|1");
  int wins = 0;
  for (int seedRound = 0; seedRound < 3; ++seedRound) {
    for (bool tournament : {false, true}) {
      for (int level = 1; level <= KelvraMatch::CountLevels(tournament); ++level) {
        SCOPED_TRACE((tournament ? "tournament level " : "campaign level ") + std::to_string(level));
        if (tournament)
          ReachTournament("ann", "cup", level);
        else
          ReachCampaign("ann", level);
        LevelStart start = tournament ? ann.StartTournament("ann", "cup", level) : ann.StartCampaign("ann", level);
        ASSERT_TRUE(start.ok) << start.reply;
        BotRunResult r = Play(tournament, level, start);
        ASSERT_FALSE(r.playLog.empty()) << r.ending;
        if (!r.won) continue;  // the game sends wins only
        ++wins;
        Wait(r);
        std::string reply = tournament ? ann.SaveTournamentLevel("ann", "cup", start.id, r.score, r.playLog)
                                       : ann.SaveCampaign("ann", level, r.stars, start.id, r.score, r.playLog);
        EXPECT_EQ(reply, tournament ? "true|Progress saved|" + std::to_string(level + 1) : "true|Progress saved")
            << "bot seed " << start.seed << ", score " << r.score << ", " << r.gameSec << " s: " << r.playLog;
      }
    }
  }
  EXPECT_GT(wins, 3 * (60 + 20) / 2);
  EXPECT_EQ(server_->Service().Results().AcceptedCount(), wins);
}

TEST_F(VerifiedPlay, TheBotPlaysTodaysChallengeOnTheDaysBoardAndFindsItsScoreOnTheLeaderboard) {
  GameClient ann = Player("ann");
  auto parts = Split(ann.Campaign("GetDailyChallenge", ""), '|');
  ASSERT_EQ(parts.size(), 3u);
  const std::string day = parts[1];
  const int level = std::stoi(Split(parts[2], ',')[0]);
  auto start = [&] {
    auto reply = Split(ann.Campaign("StartDailyChallenge", "ann," + day + "," + ShippedLevelDigest(false, level)), '|');
    LevelStart s;
    s.ok = reply.size() == 3 && reply[0] == "true";
    if (s.ok) s.id = reply[1], s.seed = std::stoull(reply[2]);
    return s;
  };
  auto save = [&](const LevelStart& s, const BotRunResult& r) {
    return ann.PostMultipart("Campaign.php",
                             {{"data", "ann," + day + "," + s.id + "," + std::to_string(r.score)},
                              {"action", "SaveDailyChallenge"},
                              {"log", r.playLog}});
  };
  kelvra::LogCapture quiet;
  // A win on another board than the day's is no result of the day's challenge.
  for (uint64_t botSeed = 1; botSeed < 20; ++botSeed) {
    LevelStart s = start();
    ASSERT_TRUE(s.ok);
    BotRunResult r = bot_->Play(false, level, botSeed, s.seed + 1);
    if (!r.won) continue;
    Wait(r);
    EXPECT_THAT(save(s, r), StartsWith("false|"));
    break;
  }
  // Every try deals the day's board; the first win counts and is on the day's leaderboard.
  std::string saved;
  int64_t score = -1;
  for (uint64_t botSeed = 1; botSeed < 60 && saved.empty(); ++botSeed) {
    LevelStart s = start();
    ASSERT_TRUE(s.ok);
    BotRunResult r = bot_->Play(false, level, botSeed, s.seed);
    EXPECT_EQ(r.boardSeed, s.seed);
    if (!r.won) continue;
    Wait(r);
    saved = save(s, r);
    score = r.score;
  }
  ASSERT_EQ(saved, "true|Score saved");
  EXPECT_THAT(ann.Campaign("GetDailyLeaderboard", day + ",1"),
              StartsWith("true|ann#" + std::to_string(score) + "#"));
  EXPECT_EQ(start().ok, false);  // played for today
}

// Rewrites a log input by input: `edit` changes an input, or drops it by answering false.
std::string Rewrite(const std::string& text, const std::function<bool(size_t, KelvraMatch::PlayInput&)>& edit) {
  using KelvraMatch::PlayInputKind;
  KelvraMatch::PlayLog in, out;
  EXPECT_EQ(KelvraMatch::ParsePlayLog(text, in), std::nullopt);
  for (size_t i = 0; i < in.inputs().size(); ++i) {
    KelvraMatch::PlayInput p = in.inputs()[i];
    if (!edit(i, p)) continue;
    switch (p.kind) {
      case PlayInputKind::PreLevelBoost: out.AddPreLevelBoost(p.boost); break;
      case PlayInputKind::Chain: out.AddChain(p.timeMs, p.cells); break;
      case PlayInputKind::Boost:
        out.AddBoost(p.timeMs, p.boost,
                     p.cells.empty() ? std::nullopt : std::optional<KelvraMatch::PlayCell>(p.cells[0]));
        break;
      case PlayInputKind::Continue: out.AddContinue(p.timeMs); break;
    }
  }
  return out.Text();
}

TEST_F(VerifiedPlay, TheSameGamesChangedAfterwardsAreRefusedEachWithItsReply) {
  GameClient ann = Player("ann"), bob = Player("bob");
  struct Won {
    LevelStart start;
    BotRunResult run;
  };
  // A win of the bot on a campaign level with fewer than three stars, on a fresh attempt.
  auto win = [&](int level, bool belowThreeStars = true) {
    for (int tries = 0;; ++tries) {
      ReachCampaign("ann", level);
      LevelStart start = ann.StartCampaign("ann", level);
      BotRunResult r = Play(false, level, start);
      if (r.won && (!belowThreeStars || r.stars < 3)) return Won{start, r};
      if (tries > 40) throw std::runtime_error("the bot does not win level " + std::to_string(level));
    }
  };
  const std::string unverified = "false|This result could not be verified";
  const std::string mismatch = "false|The score or stars do not match the replay";
  auto save = [&](const Won& w, int level, int64_t score, int stars, const std::string& log) {
    return ann.SaveCampaign("ann", level, stars, w.start.id, score, log);
  };
  const int level = 3;
  {
    Won w = win(level);
    Wait(w.run);
    std::string changed = Rewrite(w.run.playLog, [](size_t i, KelvraMatch::PlayInput& p) {
      if (i == 0 && p.kind == KelvraMatch::PlayInputKind::Chain) p.cells.back() = {p.cells[0].col == 0 ? 6 : 0, 7};
      return true;
    });
    EXPECT_EQ(save(w, level, w.run.score, w.run.stars, changed), unverified) << "one chain changed";
  }
  {
    Won w = win(level);
    Wait(w.run);
    EXPECT_EQ(save(w, level, w.run.score + 10, w.run.stars, w.run.playLog), mismatch) << "score raised";
  }
  {
    Won w = win(level);
    Wait(w.run);
    EXPECT_EQ(save(w, level, w.run.score, w.run.stars + 1, w.run.playLog), mismatch) << "stars raised";
  }
  {
    // A move past the end of the level: the last chain once more, a second later.
    Won w = win(level);
    Wait(w.run);
    KelvraMatch::PlayLog parsed;
    ASSERT_EQ(KelvraMatch::ParsePlayLog(w.run.playLog, parsed), std::nullopt);
    KelvraMatch::PlayInput last = parsed.inputs().back();
    parsed.AddChain(last.timeMs + 1000, last.cells);
    EXPECT_EQ(save(w, level, w.run.score, w.run.stars, parsed.Text()), unverified) << "a move past the end";
  }
  {
    // The seed swapped: the game's log with another attempt of the same level (the new attempt
    // ends the old one).
    Won w = win(level);
    LevelStart other = ann.StartCampaign("ann", level);
    Wait(w.run);
    EXPECT_THAT(ann.SaveCampaign("ann", level, w.run.stars, other.id, w.run.score, w.run.playLog),
                StartsWith("false|"))
        << "another attempt's seed";
    EXPECT_EQ(save(w, level, w.run.score, w.run.stars, w.run.playLog), "false|This attempt was already used");
  }
  {
    // Another player's attempt; then the true result is taken once, and not again.
    Won w = win(level);
    LevelStart bobs = bob.StartCampaign("bob", 1);
    Wait(w.run);
    EXPECT_EQ(ann.SaveCampaign("ann", level, w.run.stars, bobs.id, w.run.score, w.run.playLog),
              "false|Unknown attempt, please start the level again");
    EXPECT_EQ(save(w, level, w.run.score, w.run.stars, w.run.playLog), "true|Progress saved");
    EXPECT_EQ(save(w, level, w.run.score, w.run.stars, w.run.playLog), "false|This attempt was already used");
    // Of all these, only the one true result reached the player's row.
    EXPECT_EQ(Split(ann.Query("SELECT * FROM playerData WHERE username = 'ann'"), '\n')[2],
              "2:1," + std::to_string(level) + ":" + std::to_string(w.run.stars));
  }
  {
    // A timed level (45 s) "played" in 5 seconds of wall clock.
    Won w = win(9, false);
    ASSERT_GT(w.run.gameSec, 10);
    clock_->AdvanceSec(5);
    EXPECT_EQ(save(w, 9, w.run.score, w.run.stars, w.run.playLog),
              "false|This level was played faster than the clock allows");
  }
  EXPECT_EQ(server_->Service().Results().AcceptedCount(), 1);
}

TEST_F(VerifiedPlay, OnlyATournamentPlayedGetsOntoTheLeaderboard) {
  AddTournament("cup", -60, 3600, 10);
  GameClient cheat = Player("cheat"), ann = Player("ann");
  EXPECT_EQ(cheat.Tournament("SaveTournament", "cheat,cup"), "true|Entered the tournament|1");
  EXPECT_EQ(ann.Tournament("SaveTournament", "ann,cup"), "true|Entered the tournament|1");
  // A script that posts "level won" every 12 seconds without playing: a made-up log, the log of
  // a game on another board, a game of another level.
  BotRunResult other = Play(true, 2, ann.StartTournament("ann", "cup", 1));
  for (int i = 0; i < 5; ++i) {
    clock_->AdvanceSec(12);
    LevelStart s = cheat.StartTournament("cheat", "cup", 1);
    EXPECT_THAT(cheat.SaveTournamentLevel("cheat", "cup", s.id, 5000, "K1;c100:000102"), StartsWith("false|"));
    s = cheat.StartTournament("cheat", "cup", 1);
    clock_->AdvanceSec(12);
    EXPECT_THAT(cheat.SaveTournamentLevel("cheat", "cup", s.id, other.score, other.playLog), StartsWith("false|"));
  }
  // The bot plays through the same requests and climbs.
  int reached = 1;
  for (int game = 0; game < 12 && reached < 4; ++game) {
    LevelStart s = ann.StartTournament("ann", "cup", reached);
    ASSERT_TRUE(s.ok) << s.reply;
    BotRunResult r = Play(true, reached, s);
    if (!r.won) continue;
    Wait(r);
    ASSERT_EQ(ann.SaveTournamentLevel("ann", "cup", s.id, r.score, r.playLog),
              "true|Progress saved|" + std::to_string(++reached));
  }
  ASSERT_GT(reached, 1);
  auto rows = Split(Split(ann.Admin("GetLeaderboardAtPage", "cup,1"), '#')[1], '\n');
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_THAT(rows[0], StartsWith("2|ann|" + std::to_string(reached) + "|cup|"));
  EXPECT_THAT(rows[1], StartsWith("1|cheat|1|cup|"));
}

// The program as it is installed: started without a display or a sound server, it replays the
// bot's win and takes it. (Its clock is the machine's: the attempt is dated back by the time the
// game took, as if the player had taken it.)
TEST(VerifiedPlayProcess, TheServerStartedWithoutADisplayReplaysAndTakesAWin) {
  TempDir dir;
  const std::string db = dir.Path("k.db");
  char* const env[] = {const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};  // no DISPLAY, no XDG_RUNTIME_DIR
  ServerChild server({"--db", db, "--hash", "min", "--web-root", "none", "--quiet"}, env);
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  {
    GameClient ann(server.Port());
    ASSERT_THAT(ann.Register("ann"), StartsWith("true|"));
    ASSERT_THAT(ann.Login("ann"), StartsWith("true|"));
    BotRunResult r;
    LevelStart start;
    for (int tries = 0; tries < 20 && !r.won; ++tries) {
      start = ann.StartCampaign("ann", 1);
      ASSERT_TRUE(start.ok) << start.reply;
      kelvra::LogCapture quiet;
      r = BotRunner(BotRunner::Options{}).Play(false, 1, start.seed, start.seed);
    }
    ASSERT_TRUE(r.won);
    auto store = OpenDb(db, false);
    store->Prepare("UPDATE level_attempts SET started_ms = started_ms - ?1 WHERE id = ?2")
        .Bind(1, static_cast<int64_t>(std::ceil(r.gameSec) + 2) * 1000)
        .Bind(2, start.id)
        .Run();
    EXPECT_EQ(ann.SaveCampaign("ann", 1, r.stars, start.id, r.score, r.playLog), "true|Progress saved");
    EXPECT_EQ(ann.Campaign("GetCampaignRun", "ann"),
              "true|" + r.playLog + "|1," + std::to_string(start.seed));
  }
  const std::optional<int> status = server.Stop(SIGTERM);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

}  // namespace
}  // namespace kelvra::server::testing
