#include "online/GameConfigData.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/Log.h"
#include "engine/store/PackageInfo.h"

namespace KelvraMatch {

namespace {

using nlohmann::json;

// Reads one field of an entry by key. Missing: the default stays. Present with the wrong type:
// false (the entry is skipped).
bool ReadInt(const json& obj, const char* key, std::int32_t& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return true;
  if (!it->is_number_integer()) return false;
  // Read at 64 bits first so the range can be checked before narrowing: 3000000000 is refused
  // instead of turning into a negative count or price.
  const auto v = it->get<std::int64_t>();
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

bool ReadBool(const json& obj, const char* key, bool& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

bool ReadString(const json& obj, const char* key, std::string& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

template <typename Enum>
bool ReadEnum(const json& obj, const char* key, Enum& out) {
  // Enums are stored in the document as numbers. Starting from the current value means an absent
  // key writes the default back unchanged.
  auto n = static_cast<std::int32_t>(out);
  if (!ReadInt(obj, key, n)) return false;
  out = static_cast<Enum>(n);
  return true;
}

// In the Read overloads the && chain stops at the first mistyped field, which can leave v half
// filled; ReadArray discards the value in that case.
bool Read(const json& o, VersionSetting& v) {
  return ReadInt(o, "version", v.version) && ReadBool(o, "needUpdate", v.needUpdate);
}
bool Read(const json& o, IAPSetting& v) {
  return ReadString(o, "id", v.id) && ReadInt(o, "coinAmount", v.coinAmount);
}
bool Read(const json& o, ShopItem& v) {
  return ReadEnum(o, "type", v.type) && ReadInt(o, "count", v.count) &&
         ReadInt(o, "price", v.price) && ReadString(o, "description", v.description);
}
bool Read(const json& o, SkillSetting& v) {
  return ReadString(o, "name", v.name) && ReadEnum(o, "type", v.type) &&
         ReadEnum(o, "category", v.category) && ReadString(o, "description", v.description);
}
bool Read(const json& o, SkillItem& v) {
  return ReadEnum(o, "boostType", v.boostType) && ReadInt(o, "count", v.count);
}

template <typename T>
void ReadArray(const json& doc, const char* key, std::vector<T>& out) {
  auto it = doc.find(key);
  if (it == doc.end()) {
    kelvra::Log::Write(std::string("GameConfigData: missing \"") + key + "\"");
    return;
  }
  if (!it->is_array()) {
    kelvra::Log::Write(std::string("GameConfigData: \"") + key + "\" is not an array");
    return;
  }
  std::size_t index = 0;
  for (const json& entry : *it) {
    T value{};
    if (entry.is_object() && Read(entry, value)) {
      out.push_back(std::move(value));
    } else {
      kelvra::Log::Write(std::string("GameConfigData: skipped malformed \"") + key + "\" entry " +
                         std::to_string(index));
    }
    // Counted for skipped entries too, so the logged index is the position in the document, not in
    // `out`.
    ++index;
  }
}

}  // namespace

bool SkillSetting::IsUnlimitedPlay() const {
  // A range test on the enum's numbers: the unlimited-play types must stay contiguous from
  // UnlimitedPlay15 to UnlimitedPlay1440, with no other type between them.
  const auto n = static_cast<int>(type);
  return n >= static_cast<int>(BoostType::UnlimitedPlay15) &&
         n <= static_cast<int>(BoostType::UnlimitedPlay1440);
}

int SkillSetting::GetParameter() const {
  if (!IsUnlimitedPlay()) return 0;
  // The minutes are the digits after "UnlimitedPlay" in the type's name.
  const std::string typeName = BoostTypeName(type);
  return std::stoi(typeName.substr(13));
}

const SkillSetting* ShopItem::GetSkillSetting() const {
  return GameConfigData::config ? GameConfigData::config->GetSkillSetting(type) : nullptr;
}

// The result points into this object's vector, so it is valid only while this configuration lives
// and the list is not changed.
const SkillSetting* GameConfigData::GetSkillSetting(BoostType type) const {
  for (const SkillSetting& s : skillSettings)
    if (s.type == type) return &s;
  return nullptr;
}

std::shared_ptr<GameConfigData> GameConfigData::FromJson(const std::string& text) {
  // The previous configuration is replaced even when parsing fails; code still holding the old
  // shared_ptr keeps the old data alive.
  config = Parse(text);
  if (!config) config = std::make_shared<GameConfigData>();
  return config;
}

std::shared_ptr<GameConfigData> GameConfigData::Parse(const std::string& text) {
  // With exceptions off, a syntax error yields a discarded value, which is not an object either,
  // so the one check below covers both cases.
  const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) {
    kelvra::Log::Write("GameConfigData: the document is not a JSON object");
    return nullptr;
  }
  auto data = std::make_shared<GameConfigData>();
  ReadArray(doc, "versionSettings", data->versionSettings);
  ReadArray(doc, "iapSettings", data->iapSettings);
  ReadArray(doc, "shopItems", data->shopItems);
  ReadArray(doc, "skillSettings", data->skillSettings);
  ReadArray(doc, "defaultSkills", data->defaultSkills);
  auto it = doc.find("maxLeaderboardItemPerPage");
  // ReadInt returns true for an absent key, so absence is tested separately to get it logged as
  // well.
  if (it == doc.end() || !ReadInt(doc, "maxLeaderboardItemPerPage", data->maxLeaderboardItemPerPage))
    kelvra::Log::Write("GameConfigData: missing or malformed \"maxLeaderboardItemPerPage\"");
  return data;
}

int GameVersion::GetVersionCode() {
  return kelvra::PackageInfo::VersionCode();
}

bool GameVersion::IsGameNeedUpdate(const std::vector<VersionSetting>& settings, int versionCode) {
  const VersionSetting* chosen = nullptr;
  for (const VersionSetting& s : settings) {
    if (s.version < versionCode) continue;
    if (!chosen || s.version <= chosen->version) chosen = &s;
  }
  const bool answer = chosen && chosen->needUpdate;
  kelvra::Log::Trace(std::string("Need update: ") + (answer ? "True" : "False") +
                     ", current version: " + std::to_string(versionCode));
  return answer;
}

bool GameVersion::IsGameNeedUpdate() {
  // Stands in when no configuration is loaded: the empty list gives the answer "no update", and
  // the check is still logged.
  static const std::vector<VersionSetting> kNone;
  return IsGameNeedUpdate(GameConfigData::config ? GameConfigData::config->versionSettings : kNone,
                          GetVersionCode());
}

}  // namespace KelvraMatch
