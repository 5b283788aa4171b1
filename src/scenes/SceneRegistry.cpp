#include "scenes/SceneRegistry.h"

#include "engine/core/Scenes.h"

namespace KelvraMatch {

void RegisterGameScenes() {
  kelvra::Scenes::Register("login", BuildLoginScene);
  kelvra::Scenes::Register("game", BuildGameScene);
  kelvra::Scenes::Register("tournament", BuildTournamentScene);
}

}  // namespace KelvraMatch
