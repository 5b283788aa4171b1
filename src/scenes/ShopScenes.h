#pragma once
#include "common/GameType.h"
#include "engine/core/Node.h"

namespace KelvraMatch {

// The economy a scene shows: the resources bar(s), the boost shop and the inventory; the main
// menu also gets the mode selection's "Shop" and "Inventory" buttons, a level scene its row of
// boost icons.
void BuildMenuShops(kelvra::Node& scene);
void BuildLevelShops(kelvra::Node& scene, GameType type);

}  // namespace KelvraMatch
