#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace kelvra::server {

// The configuration document, served as it is, and the few values the server itself uses.
struct GameConfig {
  std::string documentText;
  std::map<std::string, int64_t> coinsByProduct;  // iapSettings: id -> coinAmount
  int64_t leaderboardPageSize = 20;               // maxLeaderboardItemPerPage
  int64_t campaignLevels = 0;                     // Levels/1.txt, 2.txt... beside the document; 0: none found
  // The longest unlimited-play grant one boost of the document's skillSettings adds.
  int64_t largestGrantMinutes = 0;

  // Throws std::runtime_error with a readable message when the file is missing or wrong.
  static GameConfig Load(const std::string& path);
  static GameConfig Parse(const std::string& text);
};

// Minutes of play without lives that a boost type grants (the unlimited-play types 10 to 15:
// 15, 30, 60, 180, 360 and 1440), else 0.
int64_t GrantMinutesOfBoost(int64_t boostType);

// Where the default document lives: ./assets/GameConfigData.json when it exists, else the
// one in the source checkout this binary was built from.
std::string DefaultConfigPath();

}  // namespace kelvra::server
