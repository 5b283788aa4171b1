#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "online/GameConfigData.h"  // the SkillItem record (type and count)

namespace KelvraMatch {

// Operations on owned boosts (SkillItem). Boost list text: entries "type:count" joined by ",",
// entries with a count of 0 left out ("1:3,12:1").
namespace SkillItems {

// Type number + ":" + count.
std::string ToString(const SkillItem& item);
// The boost list text of the entries in order.
std::string ToSaveData(const std::vector<SkillItem>& items);
// The most boosts of one type the inventory holds.
inline constexpr int kMaxCount = 999;

// A new list read from boost list text; nullopt for "". Empty pieces are skipped; a piece that is
// not "number:number" is skipped with a log line. Counts are clamped to 0..kMaxCount (a row that
// says 2147483647 bombs or -5 extra moves is read as what an inventory can hold); a type may
// occur twice.
std::optional<std::vector<SkillItem>> FromSaveData(const std::string& data);

// Spends one boost of the item's type from the inventory (SaveManager::UseSkill) behind the waiting
// screen; once the server has stored it, an unlimited-play type also grants its minutes. The
// waiting screen is hidden and onFinished called at the end, also when nothing could be spent or
// the type grants nothing.
void Use(const SkillItem& item, std::function<void()> onFinished);

}  // namespace SkillItems
}  // namespace KelvraMatch
