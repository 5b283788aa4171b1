#pragma once
#include "BotBoard.h"

namespace KelvraMatch {

class LevelManager;

// Copies what the planner needs from the live board: squares, pieces, the goal and what is left
// of it. Once the goal itself is met but the score is still short of the first star, the level
// only needs points, so the copy asks for score.
BotBoard ReadBotBoard(const LevelManager& level);

}  // namespace KelvraMatch
