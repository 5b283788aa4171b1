#include "player/SkillItem.h"

#include <algorithm>
#include <memory>

#include "engine/core/Log.h"
#include "player/SaveManager.h"
#include "common/ValueText.h"
#include "online/WaitingScreenUI.h"

namespace KelvraMatch::SkillItems {

std::string ToString(const SkillItem& item) {
  return std::to_string(static_cast<int>(item.boostType)) + ":" + std::to_string(item.count);
}

std::string ToSaveData(const std::vector<SkillItem>& items) {
  std::string text;
  for (const auto& item : items) {
    if (item.count == 0) continue;
    // Tests the text rather than the position, so a skipped first entry leaves no leading comma:
    // counts 0 and 3 for types 1 and 2 give "2:3".
    if (!text.empty()) text += ",";
    text += ToString(item);
  }
  return text;
}

std::optional<std::vector<SkillItem>> FromSaveData(const std::string& data) {
  if (data.empty()) return std::nullopt;
  std::vector<SkillItem> items;
  for (const auto& piece : ValueText::Split(data, ',')) {
    if (piece.empty()) continue;
    const auto parts = ValueText::Split(piece, ':');
    std::optional<std::int32_t> type, count;
    if (parts.size() == 2) {
      type = ValueText::ParseInt(parts[0]);
      count = ValueText::ParseInt(parts[1]);
    }
    if (!type || !count) {
      kelvra::Log::Write("Skipped unreadable boost entry: " + piece);
      continue;
    }
    items.push_back(SkillItem{static_cast<BoostType>(*type), std::clamp(*count, 0, kMaxCount)});
  }
  return items;
}

namespace {

void Finish(const std::function<void()>& onFinished) {
  WaitingScreenUI::ShowIfPresent(false);
  if (onFinished) onFinished();
}

}  // namespace

void Use(const SkillItem& item, std::function<void()> onFinished) {
  WaitingScreenUI::ShowIfPresent(true);
  // Copied because the callbacks capture it and must not depend on the caller's item still
  // existing.
  const BoostType type = item.boostType;
  // The player is not kept waiting on a save that failed: a refusal finishes at once; a lost
  // request lifts the waiting screen, and a Retry that gets through finishes as usual.
  auto onFailed = [onFinished](bool refused) {
    if (refused) {
      Finish(onFinished);
    } else {
      WaitingScreenUI::ShowIfPresent(false);
    }
  };
  const bool spent = SaveManager::UseSkill(
      type,
      [type, onFinished, onFailed](const std::string&) {
        const SkillSetting* setting =
            GameConfigData::config ? GameConfigData::config->GetSkillSetting(type) : nullptr;
        if (setting && setting->IsUnlimitedPlay()) {
          // The boost is already spent here. Passing onFailed again lets a refused grant still end
          // in onFinished.
          SaveManager::AddUnlimitedPlay(setting->GetParameter(), [onFinished] { Finish(onFinished); },
                                        onFailed);
          return;
        }
        if (!setting) kelvra::Log::Write(std::string("No boost setting for ") + BoostTypeName(type));
        Finish(onFinished);
      },
      onFailed);
  if (!spent) {
    kelvra::Log::Write(std::string("Boost not owned: ") + BoostTypeName(type));
    Finish(onFinished);
  }
}

}  // namespace KelvraMatch::SkillItems
