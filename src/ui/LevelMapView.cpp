#include "ui/LevelMapView.h"

#include <cstdlib>

#include "common/LevelKeys.h"
#include "common/Theme.h"
#include "engine/core/Node.h"
#include "engine/io/Preferences.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "play/InitScript.h"

namespace KelvraMatch {

using kelvra::Node;
using kelvra::Rect;

void LevelMapView::Build(Node& scene, int levelCount) {
  Node& map = scene.AddChild("LevelsMap");
  Theme::Title(map, "Title", "Kelvra Match", Rect{0, 40, 720, 110});
  Node& levels = map.AddChild("Levels");
  for (int i = 1; i <= levelCount; ++i) {
    const int col = (i - 1) % 5, row = (i - 1) / 5;
    auto& b = Theme::Button(levels, "Level" + std::to_string(i), std::to_string(i),
                            Rect{40.0f + col * 132, 180.0f + row * 128, 112, 108}, Theme::ButtonStyle::Blue);
    b.onClick.ConnectForever([i] {
      if (InitScript::Instance) InitScript::Instance->OnLevelClicked(i);
    });
    Theme::Label(b.node(), "Stars", "", Rect{0, 76, 112, 30}, 22, Theme::kAccent);
  }
  map.AddComponent<LevelMapView>();
}

void LevelMapView::OnEnable() {
  Node* levels = node().Find("Levels");
  if (!levels) return;
  auto& prefs = kelvra::Preferences::Instance();
  const std::string prefix = std::string(GameTypeName(InitScript::currentGameType)) + "_";
  for (const auto& b : levels->children()) {
    const int level = std::atoi(b->name().c_str() + 5);
    const int stars = prefs.GetInt(prefix + LevelStarsKey(level));
    if (Node* s = b->Find("Stars"))
      if (auto* t = s->GetComponent<kelvra::Text>()) {
        std::string text;
        for (int k = 0; k < stars && k < 3; ++k) text += "\xE2\x98\x85";
        t->SetText(text);
      }
  }
}

}  // namespace KelvraMatch
