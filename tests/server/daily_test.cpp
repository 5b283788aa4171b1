// The daily challenge: one level and seed a day for everyone, verified by replay like every
// result (against the tests' stand-in replay), ranked by score.
#include <gmock/gmock.h>

#include "server/core/Text.h"
#include "tests/server/ServerFixture.h"

namespace kelvra::server::testing {
namespace {

using ::testing::MatchesRegex;

// The fixture's clock starts on 24 Dec 2026 at 12:00 UTC.
constexpr const char* kToday = "2026-12-24";
constexpr const char* kYesterday = "2026-12-23";

struct Challenge {
  std::string day;
  int level = 0;
  int64_t secondsLeft = 0, mine = -1;
};

class Daily : public ServerTest {
 protected:
  static Challenge Read(const std::string& reply) {
    Challenge c;
    auto parts = Split(reply, '|');
    EXPECT_EQ(parts.size(), 3u) << reply;
    if (parts.size() != 3 || parts[0] != "true") return c;
    c.day = parts[1];
    auto fields = Split(parts[2], ',');
    c.level = std::stoi(fields.at(0));
    c.secondsLeft = std::stoll(fields.at(1));
    c.mine = std::stoll(fields.at(2));
    return c;
  }
  Challenge Ask(GameClient& c, const std::string& day = "") { return Read(c.Campaign("GetDailyChallenge", day)); }
  LevelStart Start(GameClient& c, const std::string& user, const std::string& day = kToday) {
    Challenge today = Ask(c);
    std::string reply =
        c.Campaign("StartDailyChallenge", user + "," + day + "," + ShippedLevelDigest(false, today.level));
    LevelStart s;
    s.reply = reply;
    auto parts = Split(reply, '|');
    if (parts.size() == 3 && parts[0] == "true") {
      s.ok = true;
      s.id = parts[1];
      s.seed = std::stoull(parts[2]);
    }
    return s;
  }
  std::string Save(GameClient& c, const std::string& user, const LevelStart& s, int64_t score,
                   const std::string& log, const std::string& day = kToday) {
    return c.PostMultipart("Campaign.php", {{"data", user + "," + day + "," + s.id + "," + std::to_string(score)},
                                            {"action", "SaveDailyChallenge"},
                                            {"log", log}});
  }
  // Started, played for 30 s of the server's clock and won with the score.
  std::string Play(GameClient& c, const std::string& user, int64_t score) {
    LevelStart s = Start(c, user);
    if (!s.ok) return s.reply;
    clock_->AdvanceSec(30);
    return Save(c, user, s, score, TestLog(s.seed, score, 1, 20000));
  }
  std::string Board(GameClient& c, const std::string& day) { return c.Campaign("GetDailyLeaderboard", day + ",1"); }
};

TEST_F(Daily, EveryoneGetsTheSameLevelAndSeedForTheDayPickedFromTheDate) {
  GameClient ann = Player("ann"), bob = Player("bob");
  Challenge a = Ask(ann), b = Ask(bob);
  EXPECT_EQ(a.day, kToday);
  EXPECT_EQ(a.secondsLeft, 12 * 3600);
  EXPECT_EQ(a.mine, -1);
  EXPECT_GE(a.level, 1);
  EXPECT_EQ(b.level, a.level);
  LevelStart sa = Start(ann, "ann"), sb = Start(bob, "bob");
  ASSERT_TRUE(sa.ok && sb.ok) << sa.reply << " " << sb.reply;
  EXPECT_NE(sa.id, sb.id);
  EXPECT_EQ(sa.seed, sb.seed);
  // Another attempt deals the same board again.
  EXPECT_EQ(Start(ann, "ann").seed, sa.seed);

  // The level comes from the date alone: a database that never saw the day picks the same one,
  // with a seed of its own.
  server_->Service().DatabaseWriter().Run(
      [](Db& db) {
        db.Prepare("DELETE FROM daily_challenges").Run();
        return std::string("ok");
      },
      "failed");
  EXPECT_EQ(Ask(bob).level, a.level);
  EXPECT_NE(Start(bob, "bob").seed, sa.seed);

  struct Case {
    std::string data, reply;
  } refused[] = {
      {"2026-12-25", "false|No such daily challenge"},  // not public before its day
      {"2026-02-30", "false|No such daily challenge"},
      {"24/12/2026", "false|No such daily challenge"},
  };
  for (const auto& k : refused) EXPECT_EQ(ann.Campaign("GetDailyChallenge", k.data), k.reply) << k.data;
  EXPECT_EQ(ann.Campaign("StartDailyChallenge", "ann," + std::string(kToday) + "," + std::string(64, '0')),
            "false|This level has changed, please update the game");
  EXPECT_EQ(ann.Campaign("StartDailyChallenge", "bob," + std::string(kToday) + "," +
                                                    ShippedLevelDigest(false, a.level)),
            "false|Please sign in first.");
  EXPECT_EQ(Start(ann, "ann", kYesterday).reply, "false|This daily challenge has ended");
  // The next day has its own pick.
  clock_->AdvanceSec(12 * 3600);
  Challenge next = Ask(ann);
  EXPECT_EQ(next.day, "2026-12-25");
  EXPECT_EQ(next.secondsLeft, 24 * 3600);
  EXPECT_NE(Start(ann, "ann", "2026-12-25").seed, sa.seed);
}

TEST_F(Daily, APlayerScoresOnceADayAndEveryTryBeforeThatIsALifeSpent) {
  GameClient ann = Player("ann");
  // A try given up (a new start ends it as lost) leaves the day open.
  LevelStart lost = Start(ann, "ann");
  ASSERT_TRUE(lost.ok) << lost.reply;
  EXPECT_EQ(Play(ann, "ann", 1200), "true|Score saved");
  clock_->AdvanceSec(30);
  EXPECT_EQ(Save(ann, "ann", lost, 5000, TestLog(lost.seed, 5000, 3, 20000)), "false|This attempt was already used");
  EXPECT_EQ(Start(ann, "ann").reply, "false|You have played today's challenge");
  EXPECT_EQ(Ask(ann).mine, 1200);
  EXPECT_THAT(Board(ann, kToday), MatchesRegex("true\\|ann#1200#[^#]+#0\n\\|1\\|2026-12-24"));
  // An attempt is the daily challenge's only: a campaign result cannot spend it, and it is no
  // campaign attempt.
  GameClient bob = Player("bob");
  LevelStart daily = Start(bob, "bob");
  const int level = Ask(bob).level;
  clock_->AdvanceSec(30);
  EXPECT_EQ(bob.SaveCampaign("bob", level, 1, daily.id, 900, TestLog(daily.seed, 900, 1, 20000)),
            "false|This attempt was for another level");
  EXPECT_EQ(Save(bob, "bob", daily, 900, TestLog(daily.seed, 900, 1, 20000)), "false|This attempt was already used");
}

TEST_F(Daily, OnlyAResultTheReplayBearsOutOnTheDaysSeedIsTaken) {
  GameClient ann = Player("ann");
  struct Case {
    const char* what;
    std::function<LevelStart()> start;
    std::function<std::string(uint64_t seed)> log;
    int64_t score;
    std::string reply;
  } cases[] = {
      {"a log of another seed", [&] { return Start(ann, "ann"); },
       [](uint64_t s) { return TestLog(s + 1, 900, 1, 20000); }, 900, "false|This result could not be verified"},
      {"a score above the replay's", [&] { return Start(ann, "ann"); },
       [](uint64_t s) { return TestLog(s, 900, 1, 20000); }, 901, "false|The score or stars do not match the replay"},
      {"not won", [&] { return Start(ann, "ann"); }, [](uint64_t s) { return TestLog(s, 900, 0, 20000, false); },
       900, "false|The replay of this level did not end in a win"},
      {"unreadable", [&] { return Start(ann, "ann"); }, [](uint64_t) { return std::string("K1;chains"); }, 900,
       "false|This result could not be verified"},
      // A campaign attempt of the same level deals a fresh seed: its board is not the day's.
      {"a campaign attempt", [&] { return ann.StartCampaign("ann", 1); },
       [](uint64_t s) { return TestLog(s, 900, 1, 20000); }, 900, "false|This attempt was for another level"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    LevelStart s = k.start();
    ASSERT_TRUE(s.ok) << s.reply;
    clock_->AdvanceSec(30);
    EXPECT_EQ(Save(ann, "ann", s, k.score, k.log(s.seed)), k.reply);
  }
  EXPECT_EQ(Save(ann, "ann", LevelStart{}, 900, "K1;x"), "false|Unknown attempt, please start the level again");
  EXPECT_EQ(Board(ann, kToday), "true||1|" + std::string(kToday));
  // Still open: the true result of a new try is taken.
  EXPECT_EQ(Play(ann, "ann", 900), "true|Score saved");
}

TEST_F(Daily, TheLeaderboardRanksByScoreAndYesterdaysRankingIsFinal) {
  struct Entry {
    const char* name;
    int64_t score;
  } entries[] = {{"ann", 900}, {"bob", 1500}, {"cid", 1200}, {"dan", 1500}, {"eve", 300}};
  std::vector<GameClient> players;
  for (const auto& e : entries) {
    players.push_back(Player(e.name));
    ASSERT_EQ(Play(players.back(), e.name, e.score), "true|Score saved") << e.name;
  }
  GameClient& eve = players.back();
  // fay starts just before midnight and finishes after it: the day she played is over.
  GameClient fay = Player("fay");
  clock_->AdvanceSec(12 * 3600 - 60 - 5 * 30);
  LevelStart late = Start(fay, "fay");
  ASSERT_TRUE(late.ok) << late.reply;
  clock_->AdvanceSec(120);
  EXPECT_EQ(Save(fay, "fay", late, 5000, TestLog(late.seed, 5000, 3, 20000)), "false|This daily challenge has ended");

  std::string ranking = Board(eve, "yesterday");
  EXPECT_THAT(ranking, MatchesRegex("true\\|bob#1500#[^#]+#0\ndan#1500#[^#]+#0\ncid#1200#[^#]+#0\n"
                                    "ann#900#[^#]+#0\neve#300#[^#]+#0\n\\|1\\|2026-12-24"));
  EXPECT_EQ(Board(eve, kToday), ranking);
  EXPECT_EQ(Board(eve, "today"), "true||1|2026-12-25");
  Challenge past = Ask(eve, "yesterday");
  EXPECT_EQ(past.day, kToday);
  EXPECT_EQ(past.secondsLeft, 0);
  EXPECT_EQ(past.mine, 300);
  EXPECT_EQ(eve.Campaign("GetDailyLeaderboard", "2026-12-26,1"), "false|No such daily challenge");
  EXPECT_EQ(eve.Campaign("GetDailyLeaderboard", "today,0"), "false|Invalid page");
}

}  // namespace
}  // namespace kelvra::server::testing
