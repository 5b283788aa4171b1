#pragma once
#include <string>

#include "engine/core/Math.h"

namespace KelvraMatch {

// Generated pictures behind the board and the campaign map, registered with the sprite registry on
// first use. Each band of 20 levels has its own calm scene (dusk hills, a sea, dunes, a night
// forest, an aurora, then again with shifted colours), kept dark and soft in the middle where the
// board sits, so the pieces stay the brightest thing on screen.
std::string LevelBackgroundSprite(int level);
std::string MapBackgroundSprite();

// Levels that share one picture.
constexpr int kLevelsPerBackground = 20;

// The campaign's areas: each block of kLevelsPerArea levels is an area with a name, a path colour
// and a picture of its own on the map, the same scene as its levels' background drawn tall (its
// bottom fades over the area below). Areas count from 0: levels 1-20 are area 0. The names repeat
// after the tenth area, as the pictures do.
constexpr int kLevelsPerArea = kLevelsPerBackground;
int AreaOfLevel(int level);
std::string AreaName(int area);
kelvra::Color AreaPathColor(int area);
std::string AreaMapSprite(int area);

}  // namespace KelvraMatch
