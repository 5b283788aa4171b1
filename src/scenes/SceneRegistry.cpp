#include "scenes/SceneRegistry.h"

#include "engine/core/Scenes.h"
#include "scenes/BoardScriptCommands.h"
#include "scenes/PlayScriptCommands.h"

namespace KelvraMatch {

void RegisterGameScenes() {
  kelvra::Scenes::Register("login", BuildLoginScene);
  kelvra::Scenes::Register("game", BuildGameScene);
  kelvra::Scenes::Register("tournament", BuildTournamentScene);
  kelvra::Scenes::Register("watch", BuildWatchScene);
  kelvra::Scenes::Register("daily", BuildDailyScene);
  // Script commands for sessions that start in any scene.
  RegisterBoardScriptCommands();
  RegisterPlayScriptCommands();
}

}  // namespace KelvraMatch
