#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/BoostType.h"

namespace KelvraMatch {

struct VersionSetting {
  std::int32_t version = 0;
  bool needUpdate = false;
};

struct IAPSetting {
  std::string id;
  std::int32_t coinAmount = 0;
};

class SkillSetting {
 public:
  std::string name;
  BoostType type = BoostType::None;
  SkillCategory category = SkillCategory::Premium;
  std::string description;

  bool IsUnlimitedPlay() const;  // the six unlimited-play types
  int GetParameter() const;      // minutes an unlimited-play type grants; 0 for other types
};

class ShopItem {
 public:
  BoostType type = BoostType::None;
  std::int32_t count = 0;
  std::int32_t price = 0;
  std::string description;

  const SkillSetting* GetSkillSetting() const;  // from the loaded configuration, or nullptr
};

// The configuration document "GameConfigData.json", one per run.
class GameConfigData {
 public:
  std::vector<VersionSetting> versionSettings;
  std::vector<IAPSetting> iapSettings;
  std::vector<ShopItem> shopItems;
  std::vector<SkillSetting> skillSettings;
  std::vector<SkillItem> defaultSkills;
  std::int32_t maxLeaderboardItemPerPage = 0;

  // The loaded configuration; nullptr before the first successful download.
  static inline std::shared_ptr<GameConfigData> config;

  // Makes a fresh configuration, stores it as `config` and fills it by key. Text that is not a
  // JSON object leaves every field empty; a missing or mistyped key leaves that field at its
  // default; an entry of the wrong shape is skipped. Each such problem is logged.
  static std::shared_ptr<GameConfigData> FromJson(const std::string& text);

  // Reads the text once, without touching `config`: nullptr when it is not a JSON object (what a
  // configuration document must be), else the filled configuration as FromJson fills it.
  static std::shared_ptr<GameConfigData> Parse(const std::string& text);

  const SkillSetting* GetSkillSetting(BoostType type) const;  // first entry of the type, or nullptr
};

// Whether the running build must be updated, from `versionSettings`.
class GameVersion {
 public:
  static constexpr int VERSION_CODE = 40;
  static int GetVersionCode();  // the installed package's version code
  // The entry with the lowest version at or above the running one decides (the last of equal
  // ones); with no such entry (a newer build, or no entries) the build need not update.
  // Traces "Need update: True|False, current version: N" (Log::Trace).
  static bool IsGameNeedUpdate();
  static bool IsGameNeedUpdate(const std::vector<VersionSetting>& settings, int versionCode);
};

}  // namespace KelvraMatch
