#pragma once
#include "engine/core/Node.h"

namespace KelvraMatch {

// The scenes of the game, by name: "login", "game", "tournament", and "watch" (a player's
// recorded run shown on the board).
void RegisterGameScenes();

// Scene builders (each in its own file).
void BuildLoginScene(kelvra::Node& root);
void BuildGameScene(kelvra::Node& root);
void BuildTournamentScene(kelvra::Node& root);
void BuildWatchScene(kelvra::Node& root);

}  // namespace KelvraMatch
