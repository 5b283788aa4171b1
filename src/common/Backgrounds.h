#pragma once
#include <string>

namespace KelvraMatch {

// Generated pictures behind the board and the campaign map, registered with the sprite registry on
// first use. Each band of 20 levels has its own calm scene (dusk hills, a sea, dunes, a night
// forest, an aurora, then again with shifted colours), kept dark and soft in the middle where the
// board sits, so the pieces stay the brightest thing on screen.
std::string LevelBackgroundSprite(int level);
std::string MapBackgroundSprite();

// Levels that share one picture.
constexpr int kLevelsPerBackground = 20;

}  // namespace KelvraMatch
