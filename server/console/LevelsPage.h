#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/store/DailyStore.h"

// The console's Levels page: the daily challenge (today's, and the choice of a day to come)
// and the curve of real players' verified results per level.
namespace kelvra::server::console {

struct DailyDraft {
  std::string day, level;
};

struct LevelsFigures {
  std::string today, tomorrow;  // "YYYY-MM-DD", UTC
  std::optional<store::DailyChallenge> todays, tomorrows;
  int64_t todaysPlayers = 0;
  int64_t campaignLevels = 0;
  std::vector<store::LevelResults> campaign, tournament;
};

// Attempts and wins per level as bars, the share won as a line (0-100 %), drawn on the server
// as SVG; every bar names its level and figures.
std::string CurveSvg(const std::string& title, const std::vector<store::LevelResults>& rows);
std::string LevelsContent(const LevelsFigures& figures, const std::string& csrf, const DailyDraft& draft);

}  // namespace kelvra::server::console
