/*
 * Turns boost numbers into names, and uses that same switch to tell whether a number is a boost
 * type at all.
 */
#include "common/BoostType.h"

namespace KelvraMatch {

const char* BoostTypeName(BoostType type) {
  switch (type) {
    case BoostType::ExtraMoves: return "ExtraMoves";
    case BoostType::Stripes: return "Stripes";
    case BoostType::ExtraTime: return "ExtraTime";
    case BoostType::Bomb: return "Bomb";
    case BoostType::Colorful_bomb: return "Colorful_bomb";
    case BoostType::Shovel: return "Shovel";
    case BoostType::SameColor: return "SameColor";
    case BoostType::UnlimitedPlay15: return "UnlimitedPlay15";
    case BoostType::UnlimitedPlay30: return "UnlimitedPlay30";
    case BoostType::UnlimitedPlay60: return "UnlimitedPlay60";
    case BoostType::UnlimitedPlay180: return "UnlimitedPlay180";
    case BoostType::UnlimitedPlay360: return "UnlimitedPlay360";
    case BoostType::UnlimitedPlay1440: return "UnlimitedPlay1440";
    case BoostType::None: return "None";
  }
  // Reached by numbers outside the enum. The switch has no default, so compilers can warn about an
  // enumerator without a case.
  return "";
}

bool IsKnownBoostType(int number) {
  // Relies on each case giving a non-empty name: 7 gives "" and is unknown, while 99 gives "None"
  // and counts as known.
  return *BoostTypeName(static_cast<BoostType>(number)) != '\0';
}

}  // namespace KelvraMatch
