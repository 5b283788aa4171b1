// The scene "watch": a player's verified run of a level shown on the real board (RunPlayback),
// with the level's top panel, a caption and a way back to the main menu.
#include <algorithm>

#include "board/LevelData.h"
#include "board/LevelManager.h"
#include "common/Backgrounds.h"
#include "common/Theme.h"
#include "engine/core/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "play/BackToMainMenu.h"
#include "play/InitScript.h"
#include "play/RunPlayback.h"
#include "scenes/SceneRegistry.h"
#include "ui/BoardHud.h"
#include "ui/SharedOverlays.h"

namespace KelvraMatch {

void BuildWatchScene(kelvra::Node& root) {
  // The player's sound and music switches, as a level scene's game script applies them.
  InitScript::ApplyStoredVolumes();
  kelvra::Node& scene = root.AddChild("WatchScene");
  kelvra::Node& back = scene.AddChild("Background");
  back.SetLocalPosition({360, 640});
  back.SetSize({720, 1280});
  back.SetSortingOrder(-10);
  back.AddComponent<kelvra::Image>().SetColor(kelvra::Color{34, 28, 64, 255});
  auto& pictures = back.AddComponent<Background>();
  for (int first = 1; first <= std::max(CountLevels(false), 20); first += kLevelsPerBackground)
    pictures.pictures.push_back(LevelBackgroundSprite(first));
  scene.AddChild("Level");
  BoardHud::Build(scene);
  kelvra::Node& bar = scene.AddChild("Watch");
  bar.SetSortingOrder(30);
  kelvra::Text& caption = Theme::Label(bar, "Caption", "", kelvra::Rect{20, 1150, 440, 90}, Theme::kBodyPx,
                                       Theme::kTextLight, kelvra::TextAlign::Left);
  Theme::Button(bar, "Stop", "Stop", kelvra::Rect{480, 1150, 220, 90}, Theme::ButtonStyle::Red)
      .onClick.ConnectForever([] { BackToMainMenu::LoadMainMenu(); });
  kelvra::Node& controller = scene.AddChild("LevelManager");
  auto& lm = controller.AddComponent<LevelManager>();
  controller.AddComponent<RunPlayback>(lm, &caption);
  BuildSharedOverlays(scene);
}

}  // namespace KelvraMatch
