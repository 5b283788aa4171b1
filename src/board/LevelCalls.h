#pragma once
#include <string>

#include "engine/core/Math.h"

namespace KelvraMatch {

// The level's small calls into the engine: preferences, chain tones and where the HUD's goal
// icons and limit counter stand (pieces fly there).
namespace LevelCalls {

int PrefInt(const std::string& key, int defaultValue = 0);
void SetPrefInt(const std::string& key, int value);
void FlushPrefs();

void PlayChainTone(int index);  // 0..9

// Canvas position of goal icon i (-1: blocks, -2: bombs) and of the moves/time counter.
kelvra::Vec2 TargetIconPosition(int i);
kelvra::Vec2 LimitCounterPosition();

// Stores the level's stars and score under the game type's keys when better than before.
void SaveLevelResult(const std::string& gameTypeName, int level, int stars, int score);

}  // namespace LevelCalls
}  // namespace KelvraMatch
