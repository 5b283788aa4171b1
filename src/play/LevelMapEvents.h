#pragma once
#include "engine/core/Event.h"

namespace KelvraMatch {

// The campaign map's level-selected event: the map raises it with the chosen level number, the
// game script listens while it is active.
struct LevelMapEvents {
  static inline kelvra::Event<int> LevelSelected;
};

}  // namespace KelvraMatch
