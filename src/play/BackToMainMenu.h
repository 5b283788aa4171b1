#pragma once
#include "engine/core/Behaviour.h"

namespace KelvraMatch {

// The way back from a level scene to the main menu scene "login".
class BackToMainMenu : public kelvra::Behaviour {
 public:
  static void LoadMainMenu();

  // A tournament scene has no map: once its level has started, coming back to the map state
  // (a level that could not start, once its message is closed) leads to the menu by itself.
  bool tournamentScene = false;

 protected:
  // (The back key of the level scenes is LevelBackKey's.)
  void Update() override;

 private:
  bool levelStarted_ = false;
};

}  // namespace KelvraMatch
