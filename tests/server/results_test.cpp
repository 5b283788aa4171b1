// Levels started and results taken only through a replay of their play log, against the
// tests' stand-in replay (results_replay_test.cpp plays the real board).
#include <gmock/gmock.h>

#include <atomic>
#include <future>
#include <thread>

#include "server/service/Replays.h"
#include "tests/server/ServerFixture.h"

namespace kelvra::server::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

class Results : public ServerTest {
 protected:
  std::string Row(GameClient& c, const std::string& user) {
    return c.Query("SELECT * FROM playerData WHERE username = '" + user + "'");
  }
  int64_t Count(const std::string& sql) {
    auto db = OpenStore();
    auto q = db->Prepare(sql);
    return q.Step() ? q.Int(0) : -1;
  }
  void Sweep() { server_->Service().SweepAttemptsAndRuns(); }
};

TEST_F(Results, AttemptsAreIssuedForTheShippedLevelFilesAndTheLevelsReached) {
  GameClient c = Player("ann");
  const std::string level1 = ShippedLevelDigest(false, 1);
  struct Case {
    std::string data, reply;
  } refused[] = {
      {"ann,1," + ShippedLevelDigest(false, 2), "false|This level has changed, please update the game"},
      {"ann,1," + std::string(64, '0'), "false|This level has changed, please update the game"},
      {"ann,2," + ShippedLevelDigest(false, 2), "false|Level not reached yet"},
      {"ann,0," + level1, "false|Invalid level"},
      {"ann,9999," + level1, "false|Invalid level"},
      {"bob,1," + level1, "false|Please sign in first."},
      {"ann,1", "false|Malformed request"},
  };
  for (const auto& k : refused) EXPECT_EQ(c.Campaign("StartCampaignLevel", k.data), k.reply) << k.data;
  LevelStart a = c.StartCampaign("ann", 1), b = c.StartCampaign("ann", 1);
  EXPECT_THAT(a.reply, MatchesRegex("true\\|[0-9a-f]{32}\\|[0-9]+"));
  EXPECT_NE(a.id, b.id);
  EXPECT_NE(a.seed, b.seed);

  AddTournament("cup", -60, 3600, 3);
  AddTournament("over", -7200, -60, 3);
  EXPECT_EQ(c.StartTournament("ann", "cup", 1).reply, "false|You have not entered this tournament");
  EXPECT_EQ(c.Tournament("SaveTournament", "ann,cup"), "true|Entered the tournament|1");
  EXPECT_EQ(c.StartTournament("ann", "cup", 2).reply, "false|This is not your next level");
  EXPECT_EQ(c.StartTournament("ann", "over", 1).reply, "false|Tournament has ended");
  EXPECT_EQ(c.StartTournament("ann", "nope", 1).reply, "false|Tournament not found");
  EXPECT_EQ(c.Tournament("StartTournamentLevel", "ann,cup,1," + level1),
            "false|This level has changed, please update the game");
  EXPECT_EQ(c.Tournament("StartTournamentLevel", "ann,cup,99," + level1), "false|Invalid level");
  EXPECT_TRUE(c.StartTournament("ann", "cup", 1).ok);
}

TEST_F(Results, ANewAttemptEndsTheOpenOneAndEachIsUsedOnce) {
  AddTournament("cup", -60, 3600, 3);
  GameClient ann = Player("ann"), bob = Player("bob");
  EXPECT_EQ(ann.Tournament("SaveTournament", "ann,cup"), "true|Entered the tournament|1");
  LevelStart tour = ann.StartTournament("ann", "cup", 1);
  LevelStart first = ann.StartCampaign("ann", 1);
  LevelStart second = ann.StartCampaign("ann", 1);  // the first is played and lost
  LevelStart bobs = bob.StartCampaign("bob", 1);
  clock_->AdvanceSec(30);
  auto log = [](const LevelStart& s) { return TestLog(s.seed, 900, 2, 20000); };
  EXPECT_EQ(ann.SaveCampaign("ann", 1, 2, first.id, 900, log(first)), "false|This attempt was already used");
  EXPECT_EQ(ann.SaveCampaign("ann", 1, 2, bobs.id, 900, log(bobs)),
            "false|Unknown attempt, please start the level again");
  EXPECT_EQ(ann.SaveCampaign("ann", 1, 2, second.id, 900, log(second), "key-1"), "true|Progress saved");
  // A retry under its key is answered as before; without one, the attempt is spent.
  EXPECT_EQ(ann.SaveCampaign("ann", 1, 2, second.id, 900, log(second), "key-1"), "true|Progress saved");
  EXPECT_EQ(ann.SaveCampaign("ann", 1, 2, second.id, 900, log(second)), "false|This attempt was already used");
  // The tournament's attempt is another game type's: still open.
  EXPECT_EQ(ann.SaveTournamentLevel("ann", "cup", tour.id, 700, TestLog(tour.seed, 700, 1, 20000)),
            "true|Progress saved|2");
  EXPECT_EQ(bob.SaveCampaign("bob", 1, 2, bobs.id, 900, log(bobs)), "true|Progress saved");
  // An attempt lasts a day.
  LevelStart late = ann.StartCampaign("ann", 2);
  clock_->AdvanceSec(24 * 3600 + 1);
  EXPECT_EQ(ann.SaveCampaign("ann", 2, 1, late.id, 500, TestLog(late.seed, 500, 1, 20000)),
            "false|This attempt has expired, please start the level again");
  EXPECT_EQ(Row(ann, "ann"), "ann\n0\n1:2\n\n5\n\n");
}

TEST_F(Results, AClaimTheReplayDoesNotBearOutIsRefusedWithItsReplyAndEndsTheAttempt) {
  GameClient c = Player("ann");
  AddTournament("cup", -60, 3600, 3);
  EXPECT_EQ(c.Tournament("SaveTournament", "ann,cup"), "true|Entered the tournament|1");
  const std::string unverified = "false|This result could not be verified";
  const std::string mismatch = "false|The score or stars do not match the replay";
  struct Case {
    const char* what;
    int level, stars;
    int64_t score;
    std::function<std::string(uint64_t seed)> log;
    int64_t wallSec;
    std::string reply;
    ResultRefusal kind;
  } cases[] = {
      {"score raised", 1, 2, 1001, [](uint64_t s) { return TestLog(s, 1000, 2, 20000); }, 30, mismatch,
       ResultRefusal::ClaimMismatch},
      {"stars raised", 1, 3, 1000, [](uint64_t s) { return TestLog(s, 1000, 2, 20000); }, 30, mismatch,
       ResultRefusal::ClaimMismatch},
      {"not won", 1, 0, 300, [](uint64_t s) { return TestLog(s, 300, 0, 20000, false); }, 30,
       "false|The replay of this level did not end in a win", ResultRefusal::NotWon},
      {"another seed", 1, 2, 1000, [](uint64_t s) { return TestLog(s + 1, 1000, 2, 20000); }, 30, unverified,
       ResultRefusal::NotVerified},
      {"60 s of play in 5 s", 1, 2, 1000, [](uint64_t s) { return TestLog(s, 1000, 2, 60000); }, 5,
       "false|This level was played faster than the clock allows", ResultRefusal::TooFast},
      {"over the time budget", 1, 2, 1000, [](uint64_t) { return std::string("K1;slow"); }, 30, unverified,
       ResultRefusal::NotVerified},
      {"unreadable", 1, 2, 1000, [](uint64_t) { return std::string("K1;chains"); }, 30, unverified,
       ResultRefusal::NotVerified},
      {"a reply separator", 1, 2, 1000, [](uint64_t s) { return TestLog(s, 1000, 2, 20000) + "|1"; }, 30,
       unverified, ResultRefusal::NotVerified},
      {"a line break", 1, 2, 1000, [](uint64_t s) { return TestLog(s, 1000, 2, 20000) + "\n"; }, 30, unverified,
       ResultRefusal::NotVerified},
      {"for another level", 2, 2, 1000, [](uint64_t s) { return TestLog(s, 1000, 2, 20000); }, 30,
       "false|This attempt was for another level", ResultRefusal::WrongLevel},
  };
  std::map<ResultRefusal, int64_t> expected;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    LevelStart start = c.StartCampaign("ann", 1);
    ASSERT_TRUE(start.ok) << start.reply;
    clock_->AdvanceSec(k.wallSec);
    EXPECT_EQ(c.SaveCampaign("ann", k.level, k.stars, start.id, k.score, k.log(start.seed)), k.reply);
    ++expected[k.kind];
    // Refused once, the attempt is over: not even its true result is taken now.
    EXPECT_EQ(c.SaveCampaign("ann", 1, 2, start.id, 1000, TestLog(start.seed, 1000, 2, 20000)),
              "false|This attempt was already used");
    ++expected[ResultRefusal::AttemptUsed];
  }
  // A tournament's attempt is no campaign result, and a game from before replays is told why.
  LevelStart tour = c.StartTournament("ann", "cup", 1);
  clock_->AdvanceSec(30);
  EXPECT_EQ(c.SaveCampaign("ann", 1, 2, tour.id, 1000, TestLog(tour.seed, 1000, 2, 20000)),
            "false|This attempt was for another level");
  ++expected[ResultRefusal::WrongLevel];
  for (const std::string& old : {c.Campaign("SaveCampaignLevel", "ann,1,3"),
                                 c.SaveCampaign("ann", 1, 3, tour.id, 1000, ""),
                                 c.Tournament("SaveTournament", "ann,cup")}) {
    EXPECT_EQ(old, "false|Please update the game to save your results");
    ++expected[ResultRefusal::OldClient];
  }
  EXPECT_EQ(Row(c, "ann"), "ann\n0\n\n\n5\n\n");
  EXPECT_EQ(c.Tournament("GetTournamentData", "ann"), "true|cup,1\n");
  const ResultCounts& counts = server_->Service().Results();
  for (auto [kind, n] : expected) EXPECT_EQ(counts.RefusedCount(kind), n) << RefusalName(kind);
  EXPECT_EQ(counts.AcceptedCount(), 0);
}

TEST_F(Results, AScriptedClientThatDoesNotPlayGetsNothingOntoTheLeaderboard) {
  AddTournament("cup", -60, 3600, 10);
  GameClient cheat = Player("cheat"), ann = Player("ann");
  EXPECT_EQ(cheat.Tournament("SaveTournament", "cheat,cup"), "true|Entered the tournament|1");
  EXPECT_EQ(ann.Tournament("SaveTournament", "ann,cup"), "true|Entered the tournament|1");
  // "Level won" every 12 seconds: as the old game sent it, with an attempt but a made-up log,
  // and with the log of another attempt.
  LevelStart spent = cheat.StartTournament("cheat", "cup", 1);
  for (int i = 0; i < 10; ++i) {
    clock_->AdvanceSec(12);
    EXPECT_THAT(cheat.Tournament("SaveTournament", "cheat,cup"), StartsWith("false|"));
    LevelStart start = cheat.StartTournament("cheat", "cup", 1);
    clock_->AdvanceSec(12);
    EXPECT_THAT(cheat.SaveTournamentLevel("cheat", "cup", start.id, 5000, "K1;won"), StartsWith("false|"));
    start = cheat.StartTournament("cheat", "cup", 1);
    EXPECT_THAT(cheat.SaveTournamentLevel("cheat", "cup", start.id, 5000, TestLog(spent.seed, 5000, 3, 10000)),
                StartsWith("false|"));
  }
  for (int level = 2; level <= 4; ++level)
    EXPECT_EQ(WinTournament(ann, "ann", "cup", 40), "true|Progress saved|" + std::to_string(level));
  auto rows = Split(Split(ann.Admin("GetLeaderboardAtPage", "cup,1"), '#')[1], '\n');
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_THAT(rows[0], StartsWith("2|ann|4|cup|"));
  EXPECT_THAT(rows[1], StartsWith("1|cheat|1|cup|"));
}

TEST_F(Results, TheLastVerifiedRunOfEachPlayerCanBeWatched) {
  AddTournament("cup", -60, 3600, 3);
  GameClient ann = Player("ann");
  GameClient viewer = Client();  // runs are public, like the leaderboards
  EXPECT_EQ(viewer.Campaign("GetCampaignRun", "ann"), "false|No recorded run for this player");
  auto win = [&](int level, int stars, int64_t score, size_t padding = 0) {
    LevelStart s = ann.StartCampaign("ann", level);
    clock_->AdvanceSec(40);
    std::string log = TestLog(s.seed, score, stars, 30000) + ";pad=" + std::string(padding, 'x');
    // Long logs go as multipart form data, as the game sends them.
    std::string reply =
        ann.PostMultipart("Campaign.php", {{"data", "ann," + std::to_string(level) + "," + std::to_string(stars) +
                                                        "," + s.id + "," + std::to_string(score)},
                                           {"action", "SaveCampaignLevel"},
                                           {"log", log}});
    EXPECT_EQ(reply, "true|Progress saved");
    return "true|" + log + "|" + std::to_string(level) + "," + std::to_string(s.seed);
  };
  std::string first = win(1, 2, 800, 30000);  // near the 32768 bytes a log may hold
  EXPECT_EQ(viewer.Campaign("GetCampaignRun", "ann"), first);
  EXPECT_EQ(viewer.Campaign("GetCampaignRun", "ANN"), first);
  std::string second = win(2, 1, 500);
  win(1, 3, 1200);  // an earlier level played again is not the level reached last
  EXPECT_EQ(viewer.Campaign("GetCampaignRun", "ann"), second);

  EXPECT_EQ(viewer.Tournament("GetTournamentRun", "cup,ann"), "false|No recorded run for this player");
  ann.Tournament("SaveTournament", "ann,cup");
  LevelStart t = ann.StartTournament("ann", "cup", 1);
  clock_->AdvanceSec(40);
  std::string log = TestLog(t.seed, 640, 1, 30000);
  EXPECT_EQ(ann.SaveTournamentLevel("ann", "cup", t.id, 640, log), "true|Progress saved|2");
  EXPECT_EQ(viewer.Tournament("GetTournamentRun", "cup,ann"), "true|" + log + "|1," + std::to_string(t.seed));
  EXPECT_EQ(viewer.Tournament("GetTournamentRun", "other,ann"), "false|No recorded run for this player");
  EXPECT_EQ(viewer.Tournament("GetTournamentRun", "cup"), "false|Malformed request");
  // A log longer than a log may be is refused at the door.
  LevelStart big = ann.StartCampaign("ann", 3);
  EXPECT_EQ(ann.PostMultipart("Campaign.php", {{"data", "ann,3,1," + big.id + ",100"},
                                               {"action", "SaveCampaignLevel"},
                                               {"log", std::string(32769, 'x')}}),
            "false|Request too large");
  // A banned player's runs are not shown.
  server_->Service().WriterForTests().Run([](Db& db) { return store::SetBanned(db, "ann", true) ? "ok" : "no"; },
                                          "fail");
  EXPECT_EQ(viewer.Campaign("GetCampaignRun", "ann"), "false|No recorded run for this player");
}

class ResultSweep : public Results {
 protected:
  void SetUp() override {
    configure_ = [](ServerOptions& o) {
      o.settings.runsKeptPerBoard = 2;
      o.settings.runKeepSec = 3600;
    };
    Results::SetUp();
  }
};

TEST_F(ResultSweep, KeepsTheRunsOfTheTopRowsAndDeletesOldOnesAndExpiredAttempts) {
  AddTournament("cup", -60, 30 * 3600, 5);
  // Campaign levels reached: amy 3, bea 2, cal and dee 1; in the tournament dee leads, then cal.
  std::map<std::string, int> reached = {{"amy", 3}, {"bea", 2}, {"cal", 1}, {"dee", 1}};
  for (const auto& [name, levels] : reached) {
    GameClient p = Player(name);
    for (int l = 1; l <= levels; ++l) EXPECT_EQ(WinCampaign(p, name, l, 1), "true|Progress saved");
    EXPECT_EQ(p.Tournament("SaveTournament", name + ",cup"), "true|Entered the tournament|1");
    int tourLevels = name == "dee" ? 3 : name == "cal" ? 2 : 1;
    for (int l = 1; l <= tourLevels; ++l) EXPECT_THAT(WinTournament(p, name, "cup"), StartsWith("true|"));
  }
  GameClient eve = Player("eve");
  LevelStart open = eve.StartCampaign("eve", 1);  // never finished
  Sweep();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM verified_runs"), 8);  // none is an hour old yet
  clock_->AdvanceSec(3601);
  Sweep();
  GameClient viewer = Client();
  for (const auto& [name, kept] : std::map<std::string, bool>{{"amy", true}, {"bea", true}, {"cal", false}, {"dee", false}})
    EXPECT_EQ(viewer.Campaign("GetCampaignRun", name).rfind("true|", 0) == 0, kept) << name;
  for (const auto& [name, kept] : std::map<std::string, bool>{{"amy", false}, {"bea", false}, {"cal", true}, {"dee", true}})
    EXPECT_EQ(viewer.Tournament("GetTournamentRun", "cup," + name).rfind("true|", 0) == 0, kept) << name;
  // Attempts are deleted a day after their lifetime: until then a late result is told it expired.
  EXPECT_GT(Count("SELECT COUNT(*) FROM level_attempts"), 0);
  clock_->AdvanceSec(2 * 24 * 3600);
  LevelStart fresh = eve.StartCampaign("eve", 1);
  Sweep();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM level_attempts"), 1);
  EXPECT_EQ(eve.SaveCampaign("eve", 1, 1, open.id, 100, TestLog(open.seed, 100, 1, 1000)),
            "false|Unknown attempt, please start the level again");
  EXPECT_TRUE(fresh.ok);
}

// The oldest runs are those of the top rows of earlier leaderboards, which stay for good: a
// bounded sweep still reaches the newer runs outside every top.
TEST_F(ResultSweep, ABatchReachesPastTheRunsThatAreKept) {
  for (const char* tour : {"one", "two", "three"}) AddTournament(tour, -60, 30 * 3600, 5);
  // The first two tournaments' runs are their two top rows; in the third, cal is third.
  std::map<std::string, GameClient> players;
  for (const char* name : {"amy", "bea", "cal"}) players.emplace(name, Player(name));
  for (const char* tour : {"one", "two", "three"})
    for (const char* name : {"amy", "bea", "cal"}) {
      if (std::string(name) == "cal" && std::string(tour) != "three") continue;
      GameClient& p = players.at(name);
      EXPECT_EQ(p.Tournament("SaveTournament", std::string(name) + "," + tour), "true|Entered the tournament|1");
      EXPECT_THAT(WinTournament(p, name, tour), StartsWith("true|")) << name << " " << tour;
    }
  clock_->AdvanceSec(3601);
  const int64_t before = NowSec() - 3600;
  auto prune = [&](int64_t batch) {
    auto deleted = std::make_shared<int64_t>(0);
    server_->Service().WriterForTests().Run(
        [&](Db& db) {
          *deleted = store::PruneRuns(db, before, 2, batch);
          return std::string("ok");
        },
        "fail");
    return *deleted;
  };
  // A batch no larger than the kept runs before it.
  EXPECT_EQ(prune(4), 1);
  EXPECT_EQ(prune(4), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM verified_runs WHERE game_type = 1"), 6);
  GameClient viewer = Client();
  EXPECT_EQ(viewer.Tournament("GetTournamentRun", "three,cal"), "false|No recorded run for this player");
  EXPECT_THAT(viewer.Tournament("GetTournamentRun", "three,bea"), StartsWith("true|"));
}

class OneReplayThread : public Results {
 protected:
  void SetUp() override {
    replay_ = [this](std::string_view level, bool tournament, std::uint64_t seed, std::string_view log,
                     const KelvraMatch::ReplayLimits& limits) {
      ++started_;
      gate_.wait();
      return TestReplay(level, tournament, seed, log, limits);
    };
    configure_ = [](ServerOptions& o) { o.settings.replayThreads = 1; };
    Results::SetUp();
  }
  void TearDown() override {
    Open();
    Results::TearDown();
  }
  void Open() {
    if (!opened_.exchange(true)) open_.set_value();
  }
  std::promise<void> open_;
  std::shared_future<void> gate_ = open_.get_future().share();
  std::atomic<bool> opened_{false};
  std::atomic<int> started_{0};
};

TEST_F(OneReplayThread, AResultBeyondTheQueueIsToldTheServerIsBusyAndKeepsItsAttempt) {
  GameClient ann = Player("ann"), bob = Player("bob"), cat = Player("cat");
  GameClient annAgain = Client();
  annAgain.Login("ann");
  LevelStart a = ann.StartCampaign("ann", 1), b = bob.StartCampaign("bob", 1), c = cat.StartCampaign("cat", 1);
  clock_->AdvanceSec(30);
  auto save = [](GameClient& client, const std::string& user, const LevelStart& s) {
    return client.SaveCampaign(user, 1, 2, s.id, 900, TestLog(s.seed, 900, 2, 20000));
  };
  auto first = std::async(std::launch::async, [&] { return save(ann, "ann", a); });
  while (started_ < 1) std::this_thread::yield();
  // The same result sent again while it is checked is not checked twice.
  EXPECT_EQ(save(annAgain, "ann", a), "false|This result is being checked already");
  auto second = std::async(std::launch::async, [&] { return save(bob, "bob", b); });
  while (server_->Service().ReplaysWaiting() < 1) std::this_thread::yield();
  EXPECT_EQ(save(cat, "cat", c), "false|The server is busy, please try again.");
  Open();
  EXPECT_EQ(first.get(), "true|Progress saved");
  EXPECT_EQ(second.get(), "true|Progress saved");
  EXPECT_EQ(save(cat, "cat", c), "true|Progress saved");
}

class ResultLog : public Results {
 protected:
  void SetUp() override {
    log_ = std::tmpfile();
    Results::SetUp();
  }
  void TearDown() override {
    Results::TearDown();
    std::fclose(log_);
  }
};

TEST_F(ResultLog, ARefusedResultIsLoggedAndCountedWithItsReason) {
  GameClient c = Player("ann");
  LevelStart s = c.StartCampaign("ann", 1);
  clock_->AdvanceSec(3);
  EXPECT_EQ(c.SaveCampaign("ann", 1, 3, s.id, 1000, TestLog(s.seed, 1000, 3, 50000)),
            "false|This level was played faster than the clock allows");
  server_->Stop();
  server_->RequestLog().Flush();
  std::rewind(log_);
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, log_)) > 0;) text.append(buf, n);
  EXPECT_THAT(text, HasSubstr("result refused: user=ann reason=too_fast detail=game_clock_50.0"));
  // And counted in the metrics, with the replay's time.
  const std::string metrics = server_->Service().MetricsRegistry().Text();
  EXPECT_THAT(metrics, HasSubstr("kelvra_results_refused_total{reason=\"too_fast\"} 1\n"));
  EXPECT_THAT(metrics, HasSubstr("kelvra_results_accepted_total 0\n"));
  EXPECT_THAT(metrics, HasSubstr("kelvra_replay_seconds_count 1\n"));
}

}  // namespace
}  // namespace kelvra::server::testing
