#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/store/Database.h"

// The daily challenge: each day's level and seed, its scores, and the results of every level
// per level for the console's chart (migration 120).
namespace kelvra::server::store {

struct DailyChallenge {
  std::string day;  // "YYYY-MM-DD", UTC
  int64_t level = 0;
  uint64_t seed = 0;
  std::string setBy;  // the operator who chose the level; "" when picked by date
  int64_t setAt = 0;
};

std::optional<DailyChallenge> FindDailyChallenge(Db& db, std::string_view day);
// Writes the day's challenge unless the day has one already; returns the one the day has.
DailyChallenge KeepDailyChallenge(Db& db, const DailyChallenge& challenge);
// Writes the day's challenge over any the day has (an operator's choice of a day to come).
void SetDailyChallenge(Db& db, const DailyChallenge& challenge);

// False when the player has a score for the day already.
bool InsertDailyScore(Db& db, std::string_view day, std::string_view username, int64_t score, int64_t atMs);
std::optional<int64_t> DailyScoreOf(Db& db, std::string_view day, std::string_view username);

struct DailyRankRow {
  std::string name;
  int64_t score = 0;
  int64_t atSec = 0;
  bool isBot = false;
};
// The day's leaderboard, banned players left out: the highest score first, a tie to the
// earlier score.
int64_t DailyRankCount(Db& db, std::string_view day);
std::vector<DailyRankRow> DailyRankPage(Db& db, std::string_view day, int64_t offset, int64_t limit);

// Attempts ended per level of a game type (0 campaign, 1 tournament) by players who are not
// bots, and how many of them a replay verified as won; ordered by level.
struct LevelResults {
  int64_t level = 0;
  int64_t attempts = 0;
  int64_t wins = 0;
};
std::vector<LevelResults> ResultsPerLevel(Db& db, int64_t gameType);

}  // namespace kelvra::server::store
