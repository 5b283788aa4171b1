#pragma once
#include <string>

namespace KelvraMatch {

// Background pictures, registered with the sprite registry on first use.
// One picture per 20 levels: levels 1..20 share the first, 21..40 the second, and so on.
std::string LevelBackgroundSprite(int level);
// The campaign map's background (a tall picture the map scrolls over).
std::string MapBackgroundSprite();

}  // namespace KelvraMatch
