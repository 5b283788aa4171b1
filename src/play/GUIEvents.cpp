#include "play/GUIEvents.h"

#include "board/LevelManager.h"
#include "engine/audio/SoundBase.h"
#include "engine/core/Engine.h"
#include "engine/core/Node.h"
#include "engine/core/Scenes.h"
#include "play/AnimationManager.h"

namespace KelvraMatch {

void GUIEvents::Pause() {
  kelvra::SoundBase::Instance().PlaySound(kelvra::SoundBase::click);
  if (LevelManager::TryInstance() && LevelManager::Instance().gameStatus() == GameState::Playing) AnimationManager::Open("MenuPause");
}

void GUIEvents::Settings(kelvra::Node& menuSettings) {
  kelvra::SoundBase::Instance().PlaySound(kelvra::SoundBase::click);
  if (!menuSettings.activeSelf()) menuSettings.SetActive(true);
  else if (auto* am = menuSettings.GetComponent<AnimationManager>()) am->CloseMenu();
  else menuSettings.SetActive(false);
}

void GUIEvents::Play() {
  kelvra::SoundBase::Instance().PlaySound(kelvra::SoundBase::click);
  if (kelvra::Engine::TryInstance())
    if (kelvra::Node* loading = kelvra::Engine::Find("**/Loading")) loading->SetActive(true);
  kelvra::Scenes::Load("game");
}

}  // namespace KelvraMatch
