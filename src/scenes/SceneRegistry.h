#pragma once
#include "engine/core/Node.h"

namespace KelvraMatch {

// The three scenes of the game, by name: "login", "game", "tournament".
void RegisterGameScenes();

// Scene builders (each in its own file).
void BuildLoginScene(kelvra::Node& root);
void BuildGameScene(kelvra::Node& root);
void BuildTournamentScene(kelvra::Node& root);

}  // namespace KelvraMatch
