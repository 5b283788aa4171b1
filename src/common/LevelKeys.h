#pragma once
#include <string>

namespace KelvraMatch {

// Preference key of a level's stars without the game type prefix: "Level.007.StarsCount".
std::string LevelStarsKey(int number);

}  // namespace KelvraMatch
