#include "play/DailyChallengeFlow.h"

#include "board/LevelManager.h"
#include "engine/core/Engine.h"
#include "engine/core/Node.h"
#include "engine/io/Preferences.h"
#include "play/AnimationManager.h"
#include "play/BackToMainMenu.h"
#include "play/LevelStart.h"

namespace KelvraMatch {

namespace {
// Any window of the level's two canvases showing.
bool WindowShowing() {
  for (const char* canvas : {"**/CanvasGlobal", "**/Canvas"}) {
    kelvra::Node* holder = kelvra::Engine::Find(canvas);
    if (!holder) continue;
    for (const auto& w : holder->children())
      if (w->activeSelf() && w->GetComponent<AnimationManager>()) return true;
  }
  return false;
}
}  // namespace

void DailyChallengeFlow::Start() {
  LevelManager* lm = LevelManager::TryInstance();
  if (!LevelStart::daily || !lm) return BackToMainMenu::LoadMainMenu();
  // The level reads its number under the challenge's own keys.
  kelvra::Preferences::Instance().SetInt("Daily_OpenLevel", LevelStart::daily->level);
  LevelManager::MenuPlayEvent();
  lm->LoadLevel();
  AnimationManager::Open("MenuPlay");
}

void DailyChallengeFlow::Update() {
  const LevelManager* lm = LevelManager::TryInstance();
  if (!lm) return;
  // Back on the empty map with nothing left to show or wait for: the challenge is over here. A
  // few frames settled, so a window about to open (the start window, a refusal) is not missed.
  const bool over = lm->gameStatus() == GameState::Map && !WindowShowing() && !LevelStart::Opening();
  settledFrames_ = over ? settledFrames_ + 1 : 0;
  if (settledFrames_ == 3) BackToMainMenu::LoadMainMenu();
}

void DailyChallengeFlow::OnDestroy() { LevelStart::daily.reset(); }

}  // namespace KelvraMatch
