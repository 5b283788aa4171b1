#include <algorithm>

#include "board/LevelManager.h"
#include "common/Backgrounds.h"
#include "engine/ui/Layout.h"
#include "engine/core/Node.h"
#include "engine/io/Preferences.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "common/Theme.h"
#include "engine/ui/Button.h"
#include "play/BackToMainMenu.h"
#include "play/DailyChallengeFlow.h"
#include "play/InitScript.h"
#include "play/LevelWindows.h"
#include "player/LifeManager.h"
#include "common/LaunchOptions.h"
#include "scenes/BoardScriptCommands.h"
#include "scenes/PlayScriptCommands.h"
#include "scenes/SceneRegistry.h"
#include "scenes/ShopScenes.h"
#include "tutorial/TutorialManager.h"
#include "ui/BoardHud.h"
#include "ui/LevelBackKey.h"
#include "ui/LevelMapView.h"
#include "tournament/TournamentManager.h"
#include "ui/SharedOverlays.h"

namespace KelvraMatch {
namespace {

// The windows' ways out of a level lead to the map in the campaign and to the main menu in a
// tournament: each button carries both captions, one shown per game type.
void ToggleWayOutCaptions(kelvra::Node& scene) {
  for (const char* path : {"CanvasGlobal/MenuFailed/Image/Close", "CanvasGlobal/MenuPause/Image/Close",
                           "Canvas/MenuGameOver/Image/Close"}) {
    kelvra::Node* button = scene.Find(path);
    kelvra::Node* mapText = button ? button->Find("Text") : nullptr;
    auto* text = mapText ? mapText->GetComponent<kelvra::Text>() : nullptr;
    if (!text) continue;
    kelvra::Node& menuText = button->AddChild("MenuText");
    menuText.SetLocalPosition(mapText->localPosition());
    menuText.SetSize(mapText->size());
    auto& copy = menuText.AddComponent<kelvra::Text>("Menu", text->style());
    copy.shadowColor = text->shadowColor;
    copy.shadowOffset = text->shadowOffset;
    auto& campaign = button->AddComponent<GameTypeToggleObject>();
    campaign.toggleObject = {mapText};
    campaign.enableForTournament = false;
    auto& tour = button->AddComponent<GameTypeToggleObject>();
    tour.toggleObject = {&menuText};
    tour.enableForTournament = true;
  }
}

// The windows' ways out of the day's challenge lead to the main menu.
void MenuWayOutCaptions(kelvra::Node& scene) {
  for (const char* path : {"CanvasGlobal/MenuFailed/Image/Close/Text", "CanvasGlobal/MenuPause/Image/Close/Text",
                           "Canvas/MenuGameOver/Image/Close/Text"})
    if (kelvra::Node* caption = scene.Find(path))
      if (auto* text = caption->GetComponent<kelvra::Text>()) text->SetText("Menu");
}

// The level scenes: the campaign map ("game" only), the board with its controller and HUD, the
// windows around a level and the shared overlays. The day's challenge ("daily") is a campaign
// level without the map, its lives the campaign's.
void BuildLevelScene(kelvra::Node& root, bool tournament, bool daily = false) {
  RegisterBoardScriptCommands();
  RegisterPlayScriptCommands();
  auto& launch = LaunchOptions::Current();
  // Development start: open the level given on the command line without signing in.
  if (launch.tournamentLevel) {
    tournament = true;
    InitScript::SetGameType(GameType::Tournament);
    TournamentManager::currentTournamentLevel = *launch.tournamentLevel;
  } else if (launch.level && !tournament) {
    InitScript::SetGameType(GameType::Campaign);
    auto& prefs = kelvra::Preferences::Instance();
    prefs.SetInt("Campaign_OpenLevel", *launch.level);
    prefs.SetInt("Campaign_OpenLevelTest", 1);
  }
  if (tournament) InitScript::SetGameType(GameType::Tournament);
  if (daily) InitScript::SetGameType(GameType::Campaign);

  kelvra::Node& scene = root.AddChild(tournament ? "TournamentScene" : daily ? "DailyScene" : "GameScene");
  kelvra::Node& back = scene.AddChild("Background");
  back.SetLocalPosition({360, 640});
  back.SetSize({720, 1280});
  kelvra::Layout::GrowWithCanvas(back, kelvra::Layout::Grow::Stretch);  // a longer phone's whole screen
  back.SetSortingOrder(-10);
  back.AddComponent<kelvra::Image>().SetColor(kelvra::Color{34, 28, 64, 255});
  auto& pictures = back.AddComponent<Background>();
  const int levelCount = CountLevels(false);
  for (int first = 1; first <= std::max(levelCount, 20); first += 20) pictures.pictures.push_back(LevelBackgroundSprite(first));
  LifeManager::EnsureExists(root);
  if (!tournament && !daily) {
    LevelMapView::Build(scene, levelCount);
    // The map's way back to the main menu (also the back key on the map).
    kelvra::Node& map = *scene.Find("LevelsMap");
    auto& mainMenu = Theme::Button(map, "MainMenu", "Main menu", kelvra::Rect{220, 1190, 280, 84}, Theme::ButtonStyle::Gray);
    mainMenu.onClick.ConnectForever([] { BackToMainMenu::LoadMainMenu(); });
    kelvra::Layout::GrowWithCanvas(mainMenu.node(), kelvra::Layout::Grow::Bottom);
  }
  scene.AddChild("Level");
  BoardHud::Build(scene);
  kelvra::Node& controller = scene.AddChild("LevelManager");
  auto& script = controller.AddComponent<InitScript>();
  auto& lm = controller.AddComponent<LevelManager>();
  lm.SetTournament(tournament);
  lm.SetHost(&script);
  lm.SetInAppsEnabled(true);  // the boost icons show and the boost shop sells
  LevelWindows::Build(scene);
  BuildLevelShops(scene, tournament ? GameType::Tournament : GameType::Campaign);
  if (!tournament && !daily) {
    TutorialManager::Build(scene);
    if (kelvra::Node* hint = scene.Find("TutorialOverlay/Text")) hint->AddComponent<GUIFadeAnim>().speed = 0.8f;
  }
  BoardHud::AttachCounters(*scene.Find("CanvasGlobal"));
  if (daily) MenuWayOutCaptions(scene);
  else ToggleWayOutCaptions(scene);
  if (tournament) controller.AddComponent<BackToMainMenu>().tournamentScene = true;
  if (daily) controller.AddComponent<DailyChallengeFlow>();
  controller.AddComponent<LevelBackKey>();
  BuildSharedOverlays(scene);
  // The direct start happens once; later visits of the map are ordinary.
  launch.level.reset();
  launch.tournamentLevel.reset();
}

}  // namespace

void BuildGameScene(kelvra::Node& root) { BuildLevelScene(root, false); }
void BuildTournamentScene(kelvra::Node& root) { BuildLevelScene(root, true); }
void BuildDailyScene(kelvra::Node& root) { BuildLevelScene(root, false, true); }

}  // namespace KelvraMatch
