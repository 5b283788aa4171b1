#include "play/BackToMainMenu.h"

#include "board/LevelManager.h"
#include "engine/core/Log.h"
#include "engine/core/Scenes.h"
#include "engine/core/Time.h"
#include "play/LevelWindows.h"

namespace KelvraMatch {

void BackToMainMenu::LoadMainMenu() {
  kelvra::Log::Trace("BackToMainMenu.LoadMainMenu");
  kelvra::Time::SetScale(1);
  kelvra::Scenes::Load("login");
}

void BackToMainMenu::Update() {
  if (!tournamentScene) return;
  const LevelManager* lm = LevelManager::TryInstance();
  if (!lm) return;
  const bool onMap = lm->gameStatus() == GameState::Map;
  if (!onMap) levelStarted_ = true;
  if (!onMap) return;
  for (const char* window : {"MenuPlay", "Rate", "MessageBox"})
    if (LevelWindows::IsOpen(window)) return;
  if (levelStarted_) LoadMainMenu();
}

}  // namespace KelvraMatch
