// Tournament entry, progress, lives and the public lists.
#include <gmock/gmock.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "tests/server/ServerFixture.h"

namespace kelvra::server::testing {
namespace {

using ::testing::StartsWith;

// Plays tournaments through the game's HTTP calls while the test moves the server's clock by hand,
// so time limits are checked to the second without waiting. AddTournament takes its start and end
// as seconds from the current clock. A tournament with a fee is first paid for through UseCoin;
// the first SaveTournament then enters the player at level 1, and later saves each advance one
// level. Campaign level, entry and time are held by the server, so calls within a test build on
// each other.
class Tournaments : public ServerTest {};

// The server's own time zone set for as long as it lives (POSIX form: "XKT-14" is UTC+14).
struct ZoneForTest {
  explicit ZoneForTest(const char* tz) {
    if (const char* old = std::getenv("TZ")) saved = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ZoneForTest() {
    if (saved) ::setenv("TZ", saved->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  std::optional<std::string> saved;
};

// Dates in UTC whatever the server's own zone, so the game shows every player the same instants
// (a server 14 hours ahead of UTC wrote its local time, and a game in UTC saw a cup with hours
// left as over).
TEST_F(Tournaments, ListsRecordsInTheGamesFormat) {
  ZoneForTest zone("XKT-14");
  AddTournament("cup", -60, 3600, 5, 50, 2);
  AddTournament("old", -7200, -3600, 3, 0, 0, false);
  GameClient c = Client();
  std::string expected = "true#cup|Cup cup|" + FormatUtcTimeText(NowSec() - 60) + "|" +
                         FormatUtcTimeText(NowSec() + 3600) + "|1||1|5|50|2\nold|Cup old|" +
                         FormatUtcTimeText(NowSec() - 7200) + "|" + FormatUtcTimeText(NowSec() - 3600) +
                         "|0||1|3|0|0\n";
  ASSERT_NE(FormatUtcTimeText(NowSec()), FormatTimeText(NowSec())) << "the zone is not UTC";
  EXPECT_EQ(c.Admin("GetTournamentList", ""), expected);
  EXPECT_EQ(c.Admin("GetWinnerList", "cup"), "true#");
  EXPECT_EQ(c.Admin("Shutdown", ""), "false#Unknown action");
}

TEST_F(Tournaments, EntryRulesFollowTheTournamentsWindowExactly) {
  AddTournament("cup", 100, 200);
  AddTournament("closed", -100, 200, 3, 0, 0, false);
  AddTournament("hard", -100, 200, 3, 0, 4);
  GameClient c = Player("ann");
  struct Case {
    int64_t atOffset;
    std::string tour, reply;
  } cases[] = {
      {0, "nope", "false|Tournament not found"},
      {0, "closed", "false|Tournament is not available"},
      {0, "hard", "false|Campaign level too low for this tournament"},
      {100, "cup", "false|Tournament has not started yet"},  // at the start instant
      {101, "cup", "true|You may play this tournament"},
      {199, "cup", "true|You may play this tournament"},
      {200, "cup", "false|Tournament has ended"},  // at the end instant
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.tour + " at " + std::to_string(k.atOffset));
    clock_->SetMs(kStartMs + k.atOffset * 1000);
    EXPECT_EQ(c.Tournament("IsAllowedPlayTournament", "ann," + k.tour), k.reply);
  }
  clock_->SetMs(kStartMs);
  EXPECT_EQ(c.Tournament("SaveTournament", "ann,cup"), "false|Tournament has not started yet");
  for (int l = 1; l <= 4; ++l) EXPECT_EQ(WinCampaign(c, "ann", l, 1, 0), "true|Progress saved");
  EXPECT_EQ(c.Tournament("IsAllowedPlayTournament", "ann,hard"), "true|You may play this tournament");
}

TEST_F(Tournaments, SavingEntersAndAdvancesButNeverPastTheEnd) {
  AddTournament("cup", -60, 3600, /*endLevel=*/2, /*cost=*/50);
  GameClient c = Player("ann", 80);
  EXPECT_EQ(c.Tournament("SaveTournament", "ann,cup"), "false|Entry fee not paid");
  EXPECT_EQ(c.UseCoin("ann,50,Tournament_cup"), "true|Transaction successful|30");
  EXPECT_EQ(c.Tournament("SaveTournament", "ann,cup"), "true|Entered the tournament|1");
  clock_->AdvanceSec(30);
  EXPECT_EQ(WinTournament(c, "ann", "cup", 0), "true|Progress saved|2");
  EXPECT_EQ(WinTournament(c, "ann", "cup", 0), "true|Progress saved|3");  // finished: endLevel + 1
  EXPECT_EQ(c.Tournament("SaveTournament", "ann,cup"), "false|Tournament already finished");
  EXPECT_EQ(c.Tournament("IsAllowedPlayTournament", "ann,cup"), "false|Tournament already finished");
  EXPECT_EQ(c.Tournament("GetTournamentData", "ann"), "true|cup,3\n");
  EXPECT_EQ(c.Admin("GetLeaderboardAtPage", "cup,1"),
            "true#1|ann|3|cup|" + FormatUtcTimeText(NowSec()) + "|0\n#1");

  GameClient bob = Player("bob", 50);
  bob.UseCoin("bob,50,Tournament_cup");
  EXPECT_EQ(bob.Tournament("SaveTournament", "bob,cup"), "true|Entered the tournament|1");
  clock_->AdvanceSec(3600);
  EXPECT_EQ(bob.Tournament("SaveTournament", "bob,cup"), "false|Tournament has ended");
  EXPECT_EQ(bob.Tournament("GetTournamentData", "bob"), "true|cup,1\n");
}

TEST_F(Tournaments, EntryFeesAreTakenOnlyForARunningTournamentNotYetEntered) {
  AddTournament("cup", -60, 3600, 3, 20);
  AddTournament("soon", 60, 3600, 3, 20);
  AddTournament("over", -7200, -60, 3, 20);
  AddTournament("shut", -60, 3600, 3, 20, 0, false);
  GameClient c = Player("ann", 100);
  struct Case {
    std::string tour, reply;
  } refused[] = {
      {"nope", "false|Tournament not found|100"},
      {"soon", "false|Tournament has not started yet|100"},
      {"over", "false|Tournament has ended|100"},
      {"shut", "false|Tournament is not available|100"},
  };
  for (const auto& k : refused) EXPECT_EQ(c.UseCoin("ann,20,Tournament_" + k.tour), k.reply) << k.tour;
  EXPECT_EQ(c.UseCoin("ann,20,Tournament_cup"), "true|Transaction successful|80");
  // A double tap pays once: the fee is paid and not yet used for the entry.
  EXPECT_EQ(c.UseCoin("ann,20,Tournament_cup"), "false|Entry fee already paid|80");
  EXPECT_EQ(c.Tournament("SaveTournament", "ann,cup"), "true|Entered the tournament|1");
  EXPECT_EQ(c.UseCoin("ann,20,Tournament_cup"), "false|You have already entered this tournament|80");
}

class PacedTournaments : public ServerTest {
 protected:
  void SetUp() override {
    minLevelSeconds_ = 8;
    ServerTest::SetUp();
  }
};

TEST_F(PacedTournaments, ALevelCannotBeWonFasterThanTheFloor) {
  AddTournament("cup", -60, 3600, 10);
  GameClient c = Player("ann");
  EXPECT_EQ(c.Tournament("SaveTournament", "ann,cup"), "true|Entered the tournament|1");
  // Eleven saves in one second finish nothing.
  for (int i = 0; i < 11; ++i) EXPECT_EQ(WinTournament(c, "ann", "cup", 0), "false|Level finished too quickly");
  clock_->AdvanceSec(7);
  EXPECT_EQ(WinTournament(c, "ann", "cup", 0), "false|Level finished too quickly");
  clock_->AdvanceSec(1);
  EXPECT_EQ(WinTournament(c, "ann", "cup", 0), "true|Progress saved|2");
  // Time saved up does not buy several levels at once: the floor counts from the last level.
  clock_->AdvanceSec(60);
  EXPECT_EQ(WinTournament(c, "ann", "cup", 0), "true|Progress saved|3");
  EXPECT_EQ(WinTournament(c, "ann", "cup", 0), "false|Level finished too quickly");
}

TEST_F(Tournaments, LeaderboardOrdersByLevelThenEarlierFinishAndMarksBots) {
  AddTournament("cup", -60, 3600, 9);
  auto enter = [&](const std::string& name, int saves, bool bot) {
    std::string n = name;
    server_->Service().WriterForTests().Run(
        [n, bot, this, saves](Db& db) {
          store::User u;
          u.username = n;
          u.email = n + "@example.com";
          u.isBot = bot;
          u.createdAt = NowSec();
          store::InsertUser(db, u);
          store::InsertEntry(db, "cup", n, saves, NowSec());
          return std::string("ok");
        },
        "fail");
    clock_->AdvanceSec(5);
  };
  enter("BotA", 4, true);
  enter("eve", 4, false);
  enter("BotB", 6, true);
  GameClient c = Client();
  auto fields = Split(c.Admin("GetLeaderboardAtPage", "cup,1"), '#');
  ASSERT_EQ(fields.size(), 3u);
  auto rows = Split(fields[1], '\n');
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_THAT(rows[0], StartsWith("3|BotB|6|cup|"));
  EXPECT_THAT(rows[1], StartsWith("1|BotA|4|cup|"));
  EXPECT_THAT(rows[2], StartsWith("2|eve|4|cup|"));
  EXPECT_EQ(Split(rows[0], '|')[5], "1");
  EXPECT_EQ(Split(rows[2], '|')[5], "0");
  auto bots = Split(c.Admin("GetBotLeaderboard", "cup"), '#');
  EXPECT_EQ(Split(bots[1], '\n').size(), 3u);
  EXPECT_EQ(c.Admin("GetLeaderboardAtPage", "cup"), "false#Malformed request");
  EXPECT_EQ(c.Admin("GetLeaderboardAtPage", "gone,1"), "false#Tournament not found");

  // A player's own place in the same order, of all who entered (the complete window shows it).
  EXPECT_EQ(c.Admin("GetPlayerRank", "cup,BotB"), "true#1#3");
  EXPECT_EQ(c.Admin("GetPlayerRank", "cup,BotA"), "true#2#3");
  EXPECT_EQ(c.Admin("GetPlayerRank", "cup,eve"), "true#3#3");
  EXPECT_EQ(c.Admin("GetPlayerRank", "cup,nobody"), "false#Not in this tournament");
  EXPECT_EQ(c.Admin("GetPlayerRank", "gone,eve"), "false#Tournament not found");
  EXPECT_EQ(c.Admin("GetPlayerRank", "cup"), "false#Malformed request");
}

TEST_F(Tournaments, LivesAreKeptPerPlayer) {
  GameClient c = Player("ann");
  EXPECT_EQ(c.Tournament("GetTournamentLifes", "ann"), "true|");
  EXPECT_EQ(c.Tournament("SaveTournamentLifes", "ann,4,05/03/2024 14:07:09"), "true|Lives saved");
  EXPECT_EQ(c.Tournament("SaveTournamentLifes", "ann,6,05/03/2024 14:07:09"), "false|Invalid lives");
  EXPECT_EQ(c.Tournament("SaveTournamentLifes", "ann,2,05/03/2024"), "false|Invalid lives");
  EXPECT_EQ(c.Tournament("GetTournamentLifes", "ann"), "true|4,05/03/2024 14:07:09");
  EXPECT_EQ(c.Tournament("GetTournamentData", "ann"), "true|");
}

}  // namespace
}  // namespace kelvra::server::testing
