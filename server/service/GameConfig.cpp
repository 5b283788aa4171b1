#include "server/service/GameConfig.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace kelvra::server {

int64_t GrantMinutesOfBoost(int64_t boostType) {
  static const int64_t minutes[] = {15, 30, 60, 180, 360, 1440};
  return boostType >= 10 && boostType <= 15 ? minutes[boostType - 10] : 0;
}

GameConfig GameConfig::Parse(const std::string& text) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("configuration is not valid JSON: ") + e.what());
  }
  if (!doc.is_object()) throw std::runtime_error("configuration must be a JSON object");
  for (const char* key : {"versionSettings", "iapSettings", "shopItems", "skillSettings", "defaultSkills"})
    if (!doc.contains(key) || !doc[key].is_array())
      throw std::runtime_error(std::string("configuration lacks the array \"") + key + "\"");
  if (!doc.contains("maxLeaderboardItemPerPage") || !doc["maxLeaderboardItemPerPage"].is_number_integer())
    throw std::runtime_error("configuration lacks the number \"maxLeaderboardItemPerPage\"");
  GameConfig config;
  config.documentText = text;
  config.leaderboardPageSize = doc["maxLeaderboardItemPerPage"].get<int64_t>();
  if (config.leaderboardPageSize < 1 || config.leaderboardPageSize > 500)
    throw std::runtime_error("\"maxLeaderboardItemPerPage\" must be between 1 and 500");
  for (const auto& item : doc["iapSettings"]) {
    if (!item.is_object() || !item.contains("id") || !item["id"].is_string() ||
        !item.contains("coinAmount") || !item["coinAmount"].is_number_integer() ||
        item["coinAmount"].get<int64_t>() <= 0)
      throw std::runtime_error("every iapSettings entry needs an \"id\" and a positive \"coinAmount\"");
    config.coinsByProduct.emplace(item["id"].get<std::string>(), item["coinAmount"].get<int64_t>());
  }
  for (const auto& skill : doc["skillSettings"])
    if (skill.is_object() && skill.contains("type") && skill["type"].is_number_integer())
      config.largestGrantMinutes =
          std::max(config.largestGrantMinutes, GrantMinutesOfBoost(skill["type"].get<int64_t>()));
  return config;
}

GameConfig GameConfig::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read configuration file " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  GameConfig config;
  try {
    config = Parse(ss.str());
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
  // The shipped campaign levels: Levels/1.txt, 2.txt... beside the document.
  std::filesystem::path levels = std::filesystem::path(path).parent_path() / "Levels";
  while (std::filesystem::exists(levels / (std::to_string(config.campaignLevels + 1) + ".txt")))
    ++config.campaignLevels;
  return config;
}

std::string DefaultConfigPath() {
  std::filesystem::path local = "assets/GameConfigData.json";
  if (std::filesystem::exists(local)) return local.string();
  return std::string(KELVRA_SERVER_SOURCE_DIR) + "/assets/GameConfigData.json";
}

}  // namespace kelvra::server
