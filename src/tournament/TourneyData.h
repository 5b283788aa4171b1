#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/io/Clock.h"
#include "common/DateTimes.h"

namespace KelvraMatch {

// One tournament as the server describes it, plus the signed-in player's level in it.
// Record line: id|name|start|end|available|winners|startLevel|endLevel|cost|minCampaignLevel.
class TourneyData {
 public:
  TourneyData() = default;
  // Reads a record line. Fewer than 10 fields: logs "TourneyData error!" and keeps the defaults.
  // A numeric field that is not a decimal integer throws std::invalid_argument (the list reader
  // drops the whole reply); use Parse for the non-throwing form.
  explicit TourneyData(const std::string& line);
  // nullopt when a numeric field is not a decimal integer.
  static std::optional<TourneyData> Parse(const std::string& line);

  std::string id;
  std::string name;
  kelvra::DateTime startDate = EarliestTime();  // EarliestTime() when unreadable
  kelvra::DateTime endDate = EarliestTime();
  bool isAvailable = false;
  std::vector<std::string> winnerList;
  std::int32_t startLevel = 0;
  std::int32_t endLevel = 0;
  std::int32_t cost = 0;
  std::int32_t minCampaignLevel = 0;
  std::int32_t sortIdx = 0;
  std::int32_t currentLevel = 0;  // 0: not entered

  bool isParticipating() const { return currentLevel > 0; }
  // Winners joined by ":", then "," and the id; "" without winners.
  std::string winnerListData() const;
  bool isFinished() const { return currentLevel == endLevel + 1; }

  // Started strictly before now, ends strictly after now, and switched on.
  bool CanBePlayed() const;
  bool CanBePlayed(kelvra::DateTime now) const;

  // Order key against the other entries (identity decides which entry is this one).
  void CalcSortIndex(const std::vector<std::shared_ptr<TourneyData>>& allItems);
  int CompareTo(const TourneyData* another) const;  // by sortIdx; 0 for none

 private:
  static bool ReadInto(TourneyData& out, const std::string& line);
};

}  // namespace KelvraMatch
