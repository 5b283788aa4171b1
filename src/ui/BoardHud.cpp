#include "ui/BoardHud.h"

#include <algorithm>

#include "board/BoardSprites.h"
#include "board/LevelManager.h"
#include "common/Theme.h"
#include "engine/core/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "play/LevelWindows.h"

namespace KelvraMatch {

using kelvra::Node;
using kelvra::Rect;
using kelvra::Vec2;

void BoardHud::Build(Node& scene) {
  Node& canvas = scene.Find("Canvas") ? *scene.Find("Canvas") : scene.AddChild("Canvas");
  canvas.SetSortingOrder(20);
  Node& top = canvas.AddChild("TopPanel");
  Theme::Panel(top, "Back", Rect{10, 14, 700, 236}, Theme::PanelStyle::Dark);
  top.AddComponent<BoardHud>();
}

void BoardHud::OnCreate() {
  Node& top = node();
  kelvra::TextStyle big;
  big.sizePx = 60;
  big.bold = true;
  Node& limit = top.AddChild("Limit");
  kelvra::Layout::Place(limit, Rect{30, 60, 150, 80});
  limit_ = &limit.AddComponent<kelvra::Text>("", big);
  limit_->outlineColor = kelvra::Color{40, 20, 60, 255};
  limit_->outlinePx = 3;
  limitCaption_ = &Theme::Label(top, "LimitCaption", "moves", Rect{30, 136, 150, 36}, Theme::kSmallPx, Theme::kTextLight);
  level_ = &Theme::Label(top, "LevelLabel", "", Rect{30, 24, 150, 36}, Theme::kSmallPx, Theme::kAccent);
  Node& targets = top.AddChild("Targets");
  targets.SetLocalPosition({360, 80});
  targets_ = &targets;
  goal_ = &Theme::Label(top, "Goal", "", Rect{190, 40, 340, 100}, Theme::kBodyPx, Theme::kTextLight);
  kelvra::TextStyle mid;
  mid.sizePx = 40;
  mid.bold = true;
  Node& score = top.AddChild("Score");
  kelvra::Layout::Place(score, Rect{190, 150, 340, 50});
  score_ = &score.AddComponent<kelvra::Text>("0", mid);
  score_->outlineColor = kelvra::Color{40, 20, 60, 255};
  score_->outlinePx = 2;
  // Star progress bar.
  Node& barBack = top.AddChild("BarBack");
  kelvra::Layout::Place(barBack, Rect{190, 206, 340, 22});
  barBack.AddComponent<kelvra::Image>().SetColor(kelvra::Color{30, 24, 60, 255});
  Node& bar = top.AddChild("Bar");
  kelvra::Layout::Place(bar, Rect{190, 206, 0, 22});
  bar.AddComponent<kelvra::Image>().SetColor(Theme::kAccent);
  bar_ = &bar;
  for (int i = 0; i < 3; ++i) {
    stars_[i] = &Theme::Label(top, "Star" + std::to_string(i + 1), "\xE2\x98\x85", Rect{546.0f + i * 44, 150, 44, 60}, 40,
                              kelvra::Color{90, 80, 120, 255})
                     .node();
  }
  auto& pause = Theme::Button(top, "Pause", "II", Rect{600, 40, 90, 90}, Theme::ButtonStyle::Orange);
  boardBuilt_ = LevelManager::OnBoardBuilt.Connect([this](LevelManager& level) { BuildGoalIcons(level); });
  pause.onClick.ConnectForever([] {
    if (LevelManager::THIS && LevelManager::THIS->gameStatus() == GameState::Playing) LevelWindows::Open("MenuPause");
  });
}

void BoardHud::BuildGoalIcons(LevelManager& level) {
  goalIcons_.clear();
  for (const auto& child : targets_->children()) child->Destroy();
  auto icon = [&](GoalIcon::Kind kind, const std::string& name, const std::string& sprite, int index, int count) {
    Node& n = targets_->AddChild(name);
    n.SetSize({64, 64});
    n.SetLocalPosition({-static_cast<float>(count - 1) * 50.0f + index * 100.0f, -10});
    n.AddComponent<kelvra::Image>(sprite).preserveAspect = true;
    Node& label = n.AddChild("Count");
    label.SetSize({90, 34});
    label.SetLocalPosition({0, 46});
    kelvra::TextStyle ts;
    ts.sizePx = 26;
    ts.bold = true;
    auto& t = label.AddComponent<kelvra::Text>("", ts);
    t.outlineColor = kelvra::Color{20, 10, 40, 255};
    t.outlinePx = 2;
    goalIcons_.push_back({kind, index, &t});
  };
  switch (level.target) {
    case Target::COLLECT:
    case Target::ITEMS: {
      const int n = static_cast<int>(level.ingrTarget.size());
      for (int i = 0; i < n; ++i) {
        std::string sprite = level.target == Target::ITEMS
                                 ? PieceSprite(static_cast<int>(level.collectItems[i]) - 1, ItemsTypes::NONE)
                                 : (level.ingrTarget[i].sprite.empty() ? IngredientSprite(i) : level.ingrTarget[i].sprite);
        icon(GoalIcon::Kind::Ingredient, "Ingr" + std::to_string(i), sprite, i, n);
      }
      break;
    }
    case Target::BLOCKS:
      if (level.TargetBlocks() >= 1) icon(GoalIcon::Kind::Blocks, "Blocks", "board/block", 0, 1);
      break;
    case Target::CAGES: icon(GoalIcon::Kind::Cages, "Cages", "board/cage", 0, 1); break;
    case Target::BOMBS: icon(GoalIcon::Kind::Bombs, "Bombs", PieceSprite(0, ItemsTypes::BOMB), 0, 1); break;
    case Target::SCORE: break;
  }
}

void BoardHud::Update() {
  LevelManager* lm = LevelManager::THIS;
  if (!lm) return;
  const bool inLevel = lm->gameStatus() != GameState::Map;
  for (const auto& child : node().children()) child->SetActive(inLevel);
  if (!inLevel) return;
  auto set = [](kelvra::Text* t, const std::string& s) {
    if (t && t->text() != s) t->SetText(s);
  };
  set(limit_, std::to_string(std::max(0, lm->Limit)));
  set(limitCaption_, lm->limitType == LIMIT::MOVES ? "moves" : "seconds");
  set(level_, std::string(lm->isTournament ? "Tour " : "Level ") + std::to_string(lm->currentLevel));
  set(score_, std::to_string(LevelManager::Score));
  set(goal_, lm->target == Target::SCORE ? "Target " + std::to_string(lm->GetScoresOfTargetStars()) : "");
  for (const GoalIcon& icon : goalIcons_) {
    int left = 0;
    switch (icon.kind) {
      case GoalIcon::Kind::Ingredient:
        if (icon.index < static_cast<int>(lm->ingrTarget.size())) left = std::max(0, lm->ingrTarget[icon.index].count);
        break;
      case GoalIcon::Kind::Blocks: left = lm->TargetBlocks(); break;
      case GoalIcon::Kind::Cages: left = std::max(0, lm->TargetCages); break;
      case GoalIcon::Kind::Bombs: left = std::max(0, lm->bombsCollect - lm->TargetBombs); break;
    }
    set(icon.count, left > 0 ? std::to_string(left) : "\xE2\x9C\x93");
  }
  if (bar_) {
    const float frac = lm->star3 > 0 ? std::clamp(static_cast<float>(LevelManager::Score) / lm->star3, 0.0f, 1.0f) : 0;
    kelvra::Layout::Place(*bar_, Rect{190, 206, 340 * frac, 22});
  }
  const int thresholds[3] = {lm->star1, lm->star2, lm->star3};
  for (int i = 0; i < 3; ++i) {
    if (auto* t = stars_[i] ? stars_[i]->GetComponent<kelvra::Text>() : nullptr) {
      const kelvra::Color c = LevelManager::Score >= thresholds[i] ? Theme::kAccent : kelvra::Color{90, 80, 120, 255};
      if (t->color() != c) t->SetColor(c);
    }
  }
}

}  // namespace KelvraMatch
