#pragma once
#include <cstdint>

namespace KelvraMatch {

// Boost kinds; the numbers are what the configuration document and the boost list text hold.
enum class BoostType : std::int32_t {
  ExtraMoves = 0,
  Stripes = 1,
  ExtraTime = 2,
  Bomb = 3,
  Colorful_bomb = 4,
  Shovel = 5,
  SameColor = 6,
  UnlimitedPlay15 = 10,
  UnlimitedPlay30 = 11,
  UnlimitedPlay60 = 12,
  UnlimitedPlay180 = 13,
  UnlimitedPlay360 = 14,
  UnlimitedPlay1440 = 15,
  None = 99,
};
// "Bomb", "UnlimitedPlay30", ...; "" for a number that is no boost type.
const char* BoostTypeName(BoostType type);
bool IsKnownBoostType(int number);

enum class SkillCategory : std::int32_t { Premium = 0, InGame = 1 };

// A boost kind and how many of it.
struct SkillItem {
  BoostType boostType = BoostType::None;
  std::int32_t count = 0;
};

}  // namespace KelvraMatch
