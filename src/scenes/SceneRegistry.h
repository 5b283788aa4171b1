#pragma once
#include "engine/core/Node.h"

namespace KelvraMatch {

// The scenes of the game, by name: "login", "game", "tournament", "watch" (a player's recorded
// run shown on the board) and "daily" (the day's challenge).
void RegisterGameScenes();

// Scene builders (each in its own file).
void BuildLoginScene(kelvra::Node& root);
void BuildGameScene(kelvra::Node& root);
void BuildTournamentScene(kelvra::Node& root);
void BuildWatchScene(kelvra::Node& root);
void BuildDailyScene(kelvra::Node& root);

}  // namespace KelvraMatch
