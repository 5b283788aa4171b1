#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/io/Clock.h"
#include "common/DateTimes.h"

namespace KelvraMatch {

// One leaderboard row. Rows order by level, highest first, then by the earlier finish.
class LeaderboardData {
 public:
  virtual ~LeaderboardData() = default;

  std::string name;
  std::int32_t level = 0;          // 0..300
  kelvra::DateTime dateFinished = EarliestTime();  // when the date field is unreadable too
  bool isBot = false;

  int CompareTo(const LeaderboardData& anotherPlayer) const;  // -1, 0, 1
  std::string ToString() const;                               // "name:level"

  // Sorts rows with CompareTo.
  template <typename Row>
  static void Sort(std::vector<Row>& rows);

 protected:
  LeaderboardData() = default;
};

// A tournament leaderboard row: matchId|name|level|tourId|date|isBot.
class TourLeaderboardData : public LeaderboardData {
 public:
  TourLeaderboardData() = default;
  // Fewer than 6 fields: logs "TourLeaderboardData error!" and keeps the defaults. A level or bot
  // field that is not a decimal integer throws std::invalid_argument; Parse does not.
  explicit TourLeaderboardData(const std::string& line);
  static std::optional<TourLeaderboardData> Parse(const std::string& line);
  // A page reply's rows (split on line breaks and "#", empty pieces dropped), sorted; nullopt when
  // a row's level or bot field is unreadable (the page is not rebuilt).
  static std::optional<std::vector<TourLeaderboardData>> ParsePage(const std::string& text);

  std::string matchId;
  std::string tourId;
};

// A campaign leaderboard row: name#level#date#isBot.
class CampaignLeaderboardData : public LeaderboardData {
 public:
  CampaignLeaderboardData() = default;
  // Fewer than 4 fields, or an unreadable level or bot field: logged, defaults kept for those.
  explicit CampaignLeaderboardData(const std::string& row);
  // A page description's rows (one per line, empty lines dropped), sorted.
  static std::vector<CampaignLeaderboardData> ParsePage(const std::string& description);
};

template <typename Row>
void LeaderboardData::Sort(std::vector<Row>& rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return a.CompareTo(b) < 0; });
}

}  // namespace KelvraMatch
