#include "ui/LevelBackKey.h"

#include "board/LevelManager.h"
#include "engine/core/Input.h"
#include "engine/core/Scenes.h"
#include "online/ConnectionErrorGUI.h"
#include "play/AnimationManager.h"
#include "play/BackToMainMenu.h"
#include "play/InitScript.h"
#include "ui/InventoryUI.h"
#include "ui/ResourcesUI.h"
#include "ui/ShopUI.h"

namespace KelvraMatch {

bool LevelBackKey::Back() {
  // The connection-problem window waits for its own answer.
  if (ConnectionErrorGUI::IsOpen()) return false;
  for (GameType type : {GameType::Campaign, GameType::Tournament}) {
    ResourcesUI* bar = ResourcesUI::GetInstance(type);
    if (bar && bar->IsAnyShopActive()) {
      bar->ToggleCoinShop(false);
      bar->ToggleLifeShop(false);
      return true;
    }
  }
  if (ShopUI* shop = ShopUI::TryInstance(); shop && shop->IsOpen()) {
    shop->Show(false, nullptr, SkillCategory::InGame, BoostType::None);
    return true;
  }
  if (InventoryUI* inventory = InventoryUI::TryInstance(); inventory && inventory->IsOpen()) {
    inventory->Back();
    return true;
  }
  if (AnimationManager* top = AnimationManager::TopWindow()) {
    top->Back();
    return true;  // a window without a way back by key keeps the key
  }
  LevelManager* lm = LevelManager::TryInstance();
  if (!lm) return false;
  if (lm->gameStatus() == GameState::Playing) {
    AnimationManager::Open("MenuPause");
    return true;
  }
  if (lm->gameStatus() == GameState::Map && kelvra::Scenes::Active() == "game" && !lm->settings().isTournament) {
    BackToMainMenu::LoadMainMenu();
    return true;
  }
  return false;
}

void LevelBackKey::Update() {
  if (kelvra::Input::KeyDown(kelvra::Key::Escape)) Back();
}

}  // namespace KelvraMatch
