/*
 * Builds and refreshes the panel above the board, builds the level map, and registers script
 * commands that draw chains. The panel keeps no game state: on each update it reads the current
 * LevelManager and copies limit, score, goals and stars into the labels made in OnCreate. The map
 * reads saved star counts from the preferences whenever it is enabled. Both find some nodes by
 * name, so the names given while building must match those parsed later. The script commands wait
 * for the board to accept input and then act through the pointer, as a player would.
 */
#include "board/BoardHud.h"

#include <algorithm>

#include "board/BoardSprites.h"
#include "board/LevelManager.h"
#include "engine/app/ScriptPlayer.h"
#include "engine/core/Input.h"
#include "engine/core/Node.h"
#include "engine/io/Preferences.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "play/InitScript.h"
#include "play/LevelWindows.h"
#include "ui/Theme.h"

namespace KelvraMatch {

using kelvra::Node;
using kelvra::Rect;
using kelvra::Vec2;

// Reuses the scene's Canvas when there is one. The component goes on TopPanel, and its OnCreate
// adds the labels as children of that node.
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
  // Starts without children; Update fills in the counts of whatever icons it holds later.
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
  // Starts with no width; Update places the bar again with the width that fits the score.
  kelvra::Layout::Place(bar, Rect{190, 206, 0, 22});
  bar.AddComponent<kelvra::Image>().SetColor(Theme::kAccent);
  bar_ = &bar;
  for (int i = 0; i < 3; ++i) {
    stars_[i] = &Theme::Label(top, "Star" + std::to_string(i + 1), "\xE2\x98\x85", Rect{546.0f + i * 44, 150, 44, 60}, 40,
                              kelvra::Color{90, 80, 120, 255})
                     .node();
  }
  auto& pause = Theme::Button(top, "Pause", "II", Rect{600, 40, 90, 90}, Theme::ButtonStyle::Orange);
  pause.onClick.ConnectForever([] {
    // The level is looked up at click time, since it may be missing or replaced after the panel
    // was built. Outside Playing the button does nothing.
    if (LevelManager::THIS && LevelManager::THIS->gameStatus() == GameState::Playing) LevelWindows::Open("MenuPause");
  });
}

void BoardHud::Update() {
  LevelManager* lm = LevelManager::THIS;
  if (!lm) return;
  const bool inLevel = lm->gameStatus() != GameState::Map;
  // The children are switched rather than this node, which stays active and can show them again
  // when a level starts.
  for (const auto& child : node().children()) child->SetActive(inLevel);
  if (!inLevel) return;
  // Compares first, so a label whose text is unchanged is not set again on every frame.
  auto set = [](kelvra::Text* t, const std::string& s) {
    if (t && t->text() != s) t->SetText(s);
  };
  set(limit_, std::to_string(std::max(0, lm->Limit)));
  set(limitCaption_, lm->limitType == LIMIT::MOVES ? "moves" : "seconds");
  set(level_, std::string(lm->isTournament ? "Tour " : "Level ") + std::to_string(lm->currentLevel));
  set(score_, std::to_string(LevelManager::Score));
  std::string goal;
  // Only a score target is put into words here; the other kinds show their progress through the
  // icon counts below.
  switch (lm->target) {
    case Target::SCORE: goal = "Target " + std::to_string(lm->GetScoresOfTargetStars()); break;
    case Target::BLOCKS: goal = ""; break;
    case Target::CAGES: goal = ""; break;
    default: goal = ""; break;
  }
  set(goal_, goal);
  if (targets_) {
    for (const auto& icon : targets_->children()) {
      Node* countNode = icon->Find("Count");
      auto* t = countNode ? countNode->GetComponent<kelvra::Text>() : nullptr;
      if (!t) continue;
      // Stays 0 for a name that matches no case or an index outside ingrTarget, and such an icon
      // then shows the same mark as a finished goal.
      int left = 0;
      const std::string& n = icon->name();
      if (n.rfind("Ingr", 0) == 0) {
        // The number after the four letters is the index into ingrTarget, so "Ingr1" reads entry
        // 1.
        const int i = std::atoi(n.c_str() + 4);
        if (i >= 0 && i < static_cast<int>(lm->ingrTarget.size())) left = std::max(0, lm->ingrTarget[i].count);
      } else if (n == "Blocks") {
        left = lm->TargetBlocks();
      } else if (n == "Cages") {
        left = std::max(0, lm->TargetCages);
      } else if (n == "Bombs") {
        // Counts down from the number wanted: with bombsCollect 5 and TargetBombs 2 the icon shows
        // 3.
        left = std::max(0, lm->bombsCollect - lm->TargetBombs);
      }
      set(t, left > 0 ? std::to_string(left) : "\xE2\x9C\x93");
    }
  }
  if (bar_) {
    // The bar is full at the third star's score: 1500 points of 6000 give 0.25, a width of 85.
    // Without a positive star3 it stays empty, which also avoids a division by zero.
    const float frac = lm->star3 > 0 ? std::clamp(static_cast<float>(LevelManager::Score) / lm->star3, 0.0f, 1.0f) : 0;
    kelvra::Layout::Place(*bar_, Rect{190, 206, 340 * frac, 22});
  }
  const int thresholds[3] = {lm->star1, lm->star2, lm->star3};
  for (int i = 0; i < 3; ++i) {
    if (auto* t = stars_[i] ? stars_[i]->GetComponent<kelvra::Text>() : nullptr) {
      // Reaching a threshold exactly lights its star.
      const kelvra::Color c = LevelManager::Score >= thresholds[i] ? Theme::kAccent : kelvra::Color{90, 80, 120, 255};
      if (t->color() != c) t->SetColor(c);
    }
  }
}

// ---- map

void LevelMapView::Build(Node& scene, int levelCount) {
  Node& map = scene.AddChild("LevelsMap");
  Theme::Title(map, "Title", "Kelvra Match", Rect{0, 40, 720, 110});
  Node& levels = map.AddChild("Levels");
  for (int i = 1; i <= levelCount; ++i) {
    // Five levels to a row: level 7 gets column 1 and row 1, so its button sits at x 172, y 308.
    const int col = (i - 1) % 5, row = (i - 1) / 5;
    auto& b = Theme::Button(levels, "Level" + std::to_string(i), std::to_string(i),
                            Rect{40.0f + col * 132, 180.0f + row * 128, 112, 108}, Theme::ButtonStyle::Blue);
    // The level number is captured by value, because the loop variable is gone by the time of a
    // click.
    b.onClick.ConnectForever([i] {
      if (InitScript::Instance) InitScript::Instance->OnLevelClicked(i);
    });
    Theme::Label(b.node(), "Stars", "", Rect{0, 76, 112, 30}, 22, Theme::kAccent);
  }
  // Added after the buttons, so they exist whenever OnEnable looks for them.
  map.AddComponent<LevelMapView>();
}

void LevelMapView::OnEnable() {
  Node* levels = node().Find("Levels");
  if (!levels) return;
  auto& prefs = kelvra::Preferences::Instance();
  // Stars are stored per game type, so the key needs the current type's name in front; the labels
  // show the type that is current when the map is enabled.
  const std::string prefix = std::string(GameTypeName(InitScript::currentGameType)) + "_";
  for (const auto& b : levels->children()) {
    // Skips the five letters of "Level" to get the number back from the button's name: "Level12"
    // gives 12.
    const int level = std::atoi(b->name().c_str() + 5);
    const int stars = prefs.GetInt(prefix + InitScript::GetLevelKey(level));
    if (Node* s = b->Find("Stars"))
      if (auto* t = s->GetComponent<kelvra::Text>()) {
        std::string text;
        for (int k = 0; k < stars && k < 3; ++k) text += "\xE2\x98\x85";
        t->SetText(text);
      }
  }
}

// ---- script command

namespace {

// "chain C,R C,R ...": waits until the board takes input, then presses on the first square's
// piece, moves through the next squares' centres and releases (or, with hold, keeps pressing).
void ChainCommand(kelvra::ScriptContext& ctx, const kelvra::ScriptLine& line, bool hold) {
  // The arguments are parsed before any waiting, so a malformed square fails the command at once.
  // "3,4" means column 3, row 4, both counted from 0.
  std::vector<std::pair<int, int>> cells;
  for (const auto& arg : line.args) {
    auto p = kelvra::ScriptPlayer::ParsePoint(arg);
    if (!p) return ctx.Fail("\"" + arg + "\" is not a square C,R");
    cells.emplace_back(static_cast<int>(p->x), static_cast<int>(p->y));
  }
  if (cells.empty()) return ctx.Fail("no squares given");
  ctx.WaitUntil([] { return LevelManager::THIS && LevelManager::THIS->AcceptsInput(); }, 60.0, [] {
    auto* lm = LevelManager::THIS;
    return lm ? std::string("the board is in state ") + GameStateName(lm->gameStatus()) +
                    (lm->DragBlocked() ? ", moves blocked" : "")
              : std::string("no board in this scene");
  });
  // The squares and the hold flag are copied into the step, so it does not rely on this call's
  // locals. The board is fetched again, as the pointer checked by the wait may no longer hold.
  ctx.Then([cells, hold](kelvra::ScriptContext& c) {
    auto* lm = LevelManager::THIS;
    if (!lm) return c.Fail("no board in this scene");
    std::vector<Vec2> pts;
    for (auto [col, row] : cells) {
      // Checked here and not while parsing, because the size belongs to the board that is loaded
      // by now.
      if (col < 0 || row < 0 || col >= lm->maxCols || row >= lm->maxRows)
        return c.Fail("square " + std::to_string(col) + "," + std::to_string(row) + " is off the board");
      pts.push_back(lm->SquareCanvasCenter(col, row));
    }
    if (!hold) return c.Drag(pts);
    // The hold form sends no PointerUp, so the chain stays open until something releases it, such
    // as "chain-release".
    c.PointerDown(pts[0]);
    for (std::size_t i = 1; i < pts.size(); ++i) c.PointerMove(pts[i]);
    c.WaitFrames(2);
  });
}

}  // namespace

void RegisterBoardScriptCommands() {
  // Makes repeated calls harmless: the three commands are registered together, so finding the
  // first means the others are there too.
  if (kelvra::ScriptPlayer::HasCommand("chain")) return;
  kelvra::ScriptPlayer::RegisterCommand(
      "chain", [](kelvra::ScriptContext& ctx, const kelvra::ScriptLine& line) { ChainCommand(ctx, line, false); });
  // "chain-hold C,R ...": the same without releasing (to look at a chain being drawn);
  // "chain-release" lets go where the pointer is.
  kelvra::ScriptPlayer::RegisterCommand(
      "chain-hold", [](kelvra::ScriptContext& ctx, const kelvra::ScriptLine& line) { ChainCommand(ctx, line, true); });
  kelvra::ScriptPlayer::RegisterCommand("chain-release", [](kelvra::ScriptContext& ctx, const kelvra::ScriptLine&) {
    // Releasing at the pointer's present position ends the chain without moving over another
    // square.
    ctx.PointerUp(kelvra::Input::PointerPosition());
  });
}

}  // namespace KelvraMatch
