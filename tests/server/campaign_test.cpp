// Campaign progress and its leaderboard.
#include <gmock/gmock.h>

#include "server/service/GameConfig.h"
#include "tests/server/ServerFixture.h"

namespace kelvra::server::testing {
namespace {

class Campaign : public ServerTest {};

TEST_F(Campaign, KeepsTheBestStarsPerLevelAndTakesLevelsInOrder) {
  GameClient c = Player("ann");
  EXPECT_EQ(WinCampaign(c, "ann", 2, 2), "false|Level not reached yet");
  EXPECT_EQ(WinCampaign(c, "ann", 1, 3), "true|Progress saved");
  EXPECT_EQ(WinCampaign(c, "ann", 2, 2), "true|Progress saved");
  EXPECT_EQ(WinCampaign(c, "ann", 2, 1), "true|Progress kept");
  EXPECT_EQ(WinCampaign(c, "ann", 2, 3), "true|Progress saved");
  EXPECT_EQ(WinCampaign(c, "ann", 4, 1), "false|Level not reached yet");
  EXPECT_EQ(c.Campaign("SaveCampaignLevel", "ann,3,4"), "false|Invalid level or stars");
  EXPECT_EQ(c.Campaign("SaveCampaignLevel", "ann,0,1"), "false|Invalid level or stars");
  // Beyond the shipped levels (assets/Levels/1.txt ...) nothing is taken.
  const int64_t shipped = GameConfig::Load(MakeOptions().configPath).campaignLevels;
  ASSERT_GT(shipped, 2);
  EXPECT_EQ(c.Campaign("SaveCampaignLevel", "ann," + std::to_string(shipped + 1) + ",3"),
            "false|Invalid level or stars");
  EXPECT_EQ(c.Campaign("SaveCampaignLevel", "ann,9999,3"), "false|Invalid level or stars");
  EXPECT_EQ(c.Campaign("Reset", "ann"), "false|Unknown action");
  EXPECT_EQ(c.Query("SELECT * FROM playerData WHERE username = 'ann'"), "ann\n0\n1:3,2:3\n\n5\n\n");
}

TEST_F(Campaign, LeaderboardRanksByLevelThenWhoReachedItFirstInPages) {
  // Page size is maxLeaderboardItemPerPage of the shipped document: 20.
  std::vector<GameClient> players;
  for (int i = 0; i < 23; ++i) {
    std::string name = "p" + std::to_string(100 + i);
    players.push_back(Player(name));
    clock_->AdvanceSec(10);
    for (int level = 1; level <= 1 + i % 5; ++level)
      EXPECT_EQ(WinCampaign(players.back(), name, level, 1, 0), "true|Progress saved");
  }
  GameClient late = Player("zoe");
  EXPECT_EQ(WinCampaign(late, "zoe", 1, 0, 0), "true|Progress saved");  // no stars: not ranked
  auto page1 = Split(late.Campaign("GetCampaignLeaderboard", "1"), '|');
  ASSERT_EQ(page1.size(), 3u);
  EXPECT_EQ(page1[0], "true");
  EXPECT_EQ(page1[2], "2");
  auto rows = Split(page1[1], '\n');
  ASSERT_EQ(rows.size(), 21u);  // 20 rows, each ended by a line break
  EXPECT_EQ(rows[20], "");
  // Level 5 was reached by p104, p109, p114, p119, p124-none: the first to reach it leads.
  EXPECT_EQ(rows[0], "p104#5#" + FormatUtcTimeText(kStartMs / 1000 + 50) + "#0");
  EXPECT_EQ(Split(rows[1], '#')[0], "p109");
  EXPECT_EQ(Split(rows[19], '#')[1], "1");
  auto page2 = Split(late.Campaign("GetCampaignLeaderboard", "2"), '|');
  EXPECT_EQ(Split(page2[1], '\n').size(), 4u);
  EXPECT_EQ(late.Campaign("GetCampaignLeaderboard", "9"), "true||2");
  EXPECT_EQ(late.Campaign("GetCampaignLeaderboard", "0"), "false|Invalid page");
}

}  // namespace
}  // namespace kelvra::server::testing
