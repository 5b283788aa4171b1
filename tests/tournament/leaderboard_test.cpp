// Leaderboard rows of both kinds and their ordering.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "common/DateTimes.h"
#include "player/PlayerWorld.h"
#include "tournament/LeaderboardData.h"

namespace KelvraMatch {
namespace {

// Parse() treats bad input in three ways: levels out of range are pulled into 0 to 300, a short
// row gives an object with default values, and an unreadable number gives no row.
TEST(TourLeaderboardData, ReadsRows) {
  kelvra::LogCapture log;
  struct Case {
    const char* name;
    std::string line;
    std::string matchId, shownName, tourId;
    int level;
    // dated is false when the finish date was unreadable, which leaves dateFinished at
    // EarliestTime().
    bool bot, dated;
  };
  const Case cases[] = {
      {"all fields", "m1|Ann|7|T1|02/03/2024 10:00:00|0|extra", "m1", "Ann", "T1", 7, false, true},
      {"level above 300", "m2|Bob|450|T1|02/03/2024 10:00:00|1", "m2", "Bob", "T1", 300, true, true},
      {"negative level, bot 2", "m3|Cy|-2|T1|02/03/2024 10:00:00|2", "m3", "Cy", "T1", 0, false, true},
      {"empty name, dashed date", "m4||5|T1|2024-03-02 10:00:00|0", "m4", "-", "T1", 5, false, false},
      {"short row keeps defaults", "m5|Dee|3", "", "", "", 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto row = TourLeaderboardData::Parse(c.line);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->matchId, c.matchId);
    EXPECT_EQ(row->name, c.shownName);
    EXPECT_EQ(row->tourId, c.tourId);
    EXPECT_EQ(row->level, c.level);
    EXPECT_EQ(row->isBot, c.bot);
    EXPECT_EQ(row->dateFinished != EarliestTime(), c.dated);
  }
  EXPECT_TRUE(log.Contains("TourLeaderboardData error!"));
  // Unlike 450 or -2, "high" is no number at all, so the row is refused instead of clamped. The
  // same goes for the bot field.
  EXPECT_EQ(TourLeaderboardData::Parse("m|n|high|T|02/03/2024 10:00:00|0"), std::nullopt);
  EXPECT_EQ(TourLeaderboardData::Parse("m|n|1|T|02/03/2024 10:00:00|yes"), std::nullopt);
}

// Rows may be separated by a line break or "#", and blank lines add no row.
TEST(LeaderboardData, OrdersByLevelThenEarlierFinish) {
  const auto page = TourLeaderboardData::ParsePage(
      "a|Late|12|T|02/03/2024 10:00:00|0\n"
      "b|Top|40|T|05/03/2024 10:00:00|1#"
      "c|Early|12|T|01/03/2024 23:59:59|0\n\n"
      "d|Undated|12|T|01-03-2024|0\n"
      "e|Low|3|T|01/01/2024 00:00:00|0\n");
  ASSERT_TRUE(page.has_value());
  std::vector<std::string> order;
  for (const auto& row : *page) order.push_back(row.ToString());
  // Three rows share level 12. The unreadable date of Undated counts as EarliestTime(), so it
  // comes before Early (1 March), which comes before Late (2 March).
  EXPECT_EQ(order, (std::vector<std::string>{"Top:40", "Undated:12", "Early:12", "Late:12", "Low:3"}));
  EXPECT_EQ((*page)[2].CompareTo((*page)[2]), 0);

  // One unreadable number drops the whole page.
  EXPECT_EQ(TourLeaderboardData::ParsePage("a|A|1|T|02/03/2024 10:00:00|0\nb|B|x|T|02/03/2024 10:00:00|0"),
            std::nullopt);
}

// Here "#" separates the fields, and the constructor replaces unreadable values instead of
// refusing the row: "many" gives level 0 and "x" gives no bot. A row with only a name keeps that
// name.
TEST(CampaignLeaderboardData, ReadsRowsWithGuards) {
  kelvra::LogCapture log;
  struct Case {
    const char* row;
    std::string name;
    int level;
    bool bot, dated;
  };
  const Case cases[] = {
      {"Ann#7#02/03/2024 10:00:00#1", "Ann", 7, true, true},
      {"#500#02/03/2024 10:00:00#2", "-", 300, false, true},
      {"Bob#-2#bad#0#extra", "Bob", 0, false, false},
      {"Cy#many#02/03/2024 10:00:00#x", "Cy", 0, false, true},
      {"Dee", "Dee", 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    CampaignLeaderboardData row(c.row);
    EXPECT_EQ(row.name, c.name);
    EXPECT_EQ(row.level, c.level);
    EXPECT_EQ(row.isBot, c.bot);
    EXPECT_EQ(row.dateFinished != EarliestTime(), c.dated);
  }
  EXPECT_TRUE(log.Contains("CampaignLeaderboardData error!"));

  // Rows are split at line breaks only, as "#" is taken by the fields. Bob with 9 moves ahead of
  // Ann with 3.
  const auto page = CampaignLeaderboardData::ParsePage("Ann#3#02/03/2024 10:00:00#0\nBob#9#02/03/2024 10:00:00#0\n");
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0].ToString(), "Bob:9");
}

}  // namespace
}  // namespace KelvraMatch
