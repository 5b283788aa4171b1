#include "tutorial/TutorialManager.h"

#include <algorithm>
#include <cmath>

#include "board/Item.h"
#include "board/LevelManager.h"
#include "board/Square.h"
#include "board/TipsManager.h"
#include "engine/core/Node.h"
#include "common/Theme.h"
#include "engine/gfx/PixelCanvas.h"
#include "engine/gfx/Sprites.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "play/InitScript.h"
#include "tutorial/HandTutorial.h"
#include "tutorial/Tutorial.h"

namespace KelvraMatch {

using kelvra::Vec2;

namespace {
bool OnFirstCampaignLevel() {
  return LevelManager::TryInstance() && LevelManager::Instance().currentLevel() == 1 && InitScript::currentGameType != GameType::Tournament;
}
// A pointing hand, fingertip at the top-left corner.
std::string HandSprite() {
  const std::string name = "tutorial/hand";
  if (kelvra::Sprites::Has(name)) return name;
  kelvra::PixelCanvas c(96, 120);
  const kelvra::Color outline{60, 40, 30, 255}, skin{255, 236, 214, 255};
  auto shape = [&](kelvra::Color col, float grow) {
    c.FillRoundRect({8 - grow, 4 - grow, 26 + 2 * grow, 70 + 2 * grow}, 13 + grow, col);     // finger
    c.FillRoundRect({18 - grow, 46 - grow, 70 + 2 * grow, 66 + 2 * grow}, 22 + grow, col);   // palm
    for (int k = 0; k < 3; ++k)
      c.FillRoundRect({36.0f + k * 17 - grow, 40 - grow, 18 + 2 * grow, 34 + 2 * grow}, 9 + grow, col);
  };
  shape(outline, 4);
  shape(skin, 0);
  kelvra::Sprites::Register(name, std::move(c));
  return name;
}

}  // namespace

TutorialManager& TutorialManager::Build(kelvra::Node& scene) {
  kelvra::Node& overlay = scene.AddChild("TutorialOverlay");
  // Above the board's squares and pieces (0 and 2), below the move brought forward (4 and 6).
  overlay.SetSortingOrder(3);
  kelvra::Layout::Place(overlay, kelvra::Rect{0, 0, 720, 1280});
  kelvra::Layout::GrowWithCanvas(overlay, kelvra::Layout::Grow::Stretch);
  overlay.AddComponent<kelvra::Image>().SetColor(kelvra::Color{10, 4, 24, 170});
  // Between the level's top panel and the board, drawn over the panel's shade (20), under the
  // level's windows (30).
  kelvra::Node& hint = overlay.AddChild("Text");
  hint.SetSortingOrder(21);
  kelvra::Layout::Place(hint, kelvra::Rect{30, 228, 660, 76});
  kelvra::Layout::GrowWithCanvas(hint, kelvra::Layout::Grow::Top);  // under the level's top panel
  kelvra::TextStyle ts;
  ts.sizePx = 30;
  ts.bold = true;
  ts.wrap = true;
  auto& label = hint.AddComponent<kelvra::Text>("Drag through 3 or more pieces\nof one colour!", ts);
  label.outlineColor = kelvra::Color{40, 20, 60, 255};
  label.outlinePx = 3;
  kelvra::Node& hand = overlay.AddChild("Hand");
  hand.SetSortingOrder(8);
  kelvra::Node& picture = hand.AddChild("Picture");
  picture.SetSize({72, 90});
  picture.SetLocalPosition({36, 45});  // the fingertip sits on the hand's position
  picture.AddComponent<kelvra::Image>(HandSprite());
  overlay.SetActive(false);

  kelvra::Node& managerNode = scene.AddChild("TutorialManager");
  auto& manager = managerNode.AddComponent<TutorialManager>();
  manager.tutorial = &overlay;
  manager.text = &hint;
  hand.AddComponent<HandTutorial>().tutorialManager = &manager;

  if (kelvra::Node* window = scene.Find("CanvasGlobal/Tutorial")) {
    auto& pages = window->AddComponent<Tutorial>();
    Tutorial::AddDefaultPages(pages);
    if (kelvra::Node* page = window->Find("Image/Page")) pages.image = page->GetComponent<kelvra::Image>();
    if (kelvra::Node* panel = window->Find("Image")) {
      pages.caption = &Theme::Label(*panel, "Caption", "", kelvra::Rect{30, 540, 520, 80}, Theme::kSmallPx);
      Tutorial* viewer = &pages;
      if (kelvra::Node* b = panel->Find("Next")) b->GetComponent<kelvra::Button>()->onClick.ConnectForever([viewer] { viewer->Next(); });
      if (kelvra::Node* b = panel->Find("Back")) b->GetComponent<kelvra::Button>()->onClick.ConnectForever([viewer] { viewer->Back(); });
    }
  }
  return manager;
}

void TutorialManager::OnEnable() {
  // The handlers capture this, so the subscriptions are kept in members and OnDisable drops them.
  levelLoaded_ = LevelManager::OnBoardBuilt.Connect([this](LevelManager&) { CheckNewTarget(); });
  startPlay_ = LevelManager::OnStartPlay.Connect([this] { DisableTutorial(); });
}

void TutorialManager::OnDisable() {
  levelLoaded_.Reset();
  startPlay_.Reset();
}

void TutorialManager::Update() {
  if (!tutorial || !tutorial->activeSelf()) return;
  auto* lm = LevelManager::TryInstance();
  const GameState state = lm ? lm->gameStatus() : GameState::Map;
  if (state == GameState::Playing || state == GameState::Pause || state == GameState::WaitAfterClose) return;
  // Not dismissed: a later start of level 1 in this scene shows it again.
  ChangeLayerNum(0);
  tutorial->SetActive(false);
}

void TutorialManager::CheckNewTarget() {
  if (showed || !OnFirstCampaignLevel()) return;
  StartRoutine(WaitForMove());
}

kelvra::Routine TutorialManager::WaitForMove() {
  // The hint search of the new board finds a possible move once play has begun.
  while (true) {
    auto* lm = LevelManager::TryInstance();
    if (!lm || !lm->tips() || lm->gameStatus() == GameState::Map) co_return;
    const auto& found = lm->tips()->nextMoveItems;
    if (!found.empty()) break;  // the board drops pieces from this list as they go
    co_await kelvra::NextFrame();
  }
  const auto& found = LevelManager::Instance().tips()->nextMoveItems;
  items.assign(found.begin(), found.end());
  if (items.empty()) co_return;
  // Nearest to the first piece first, so the hand follows a path through the move.
  const Vec2 first = items.front()->node().WorldPosition();
  std::stable_sort(items.begin(), items.end(), [first](const kelvra::Ref<Item>& a, const kelvra::Ref<Item>& b) {
    return (a->node().WorldPosition() - first).Length() < (b->node().WorldPosition() - first).Length();
  });
  if (!showed && OnFirstCampaignLevel()) ShowStarsTutorial();
}

void TutorialManager::ShowStarsTutorial() {
  // Switching the overlay on enables the hand, which asks for the positions of items at once, so
  // items must be filled and sorted before this.
  if (tutorial) tutorial->SetActive(true);
  ChangeLayerNum(4);
}

// Squares get the given order and their pieces two more: 4 gives 4 and 6, above the overlay's 3,
// and 0 gives back the usual 0 and 2. Pieces that no longer exist are skipped.
void TutorialManager::ChangeLayerNum(int num) {
  for (const kelvra::Ref<Item>& ref : items) {
    Item* it = ref.Get();
    if (!it) continue;
    if (it->square) it->square->node().SetSortingOrder(num);
    it->node().SetSortingOrder(num + 2);
  }
}

void TutorialManager::DisableTutorial() {
  if (showed || !OnFirstCampaignLevel()) return;
  ChangeLayerNum(0);
  if (tutorial) tutorial->SetActive(false);
  // Set even when the overlay was never shown. A routine still waiting for a move then finds it
  // set and shows nothing.
  showed = true;
}

std::vector<Vec2> TutorialManager::GetItemsPositions() const {
  std::vector<Vec2> out;
  auto* lm = LevelManager::TryInstance();
  kelvra::Node* root = lm ? lm->LevelRoot() : nullptr;
  for (const kelvra::Ref<Item>& ref : items) {
    Item* it = ref.Get();
    if (!it) continue;
    const Vec2 world = it->node().WorldPosition();
    out.push_back(root ? root->LocalToWorld(root->WorldToLocal(world) + Vec2{1, -1}) : world);
  }
  return out;
}

float TutorialManager::BoardUnits(Vec2 a, Vec2 b) const {
  auto* lm = LevelManager::TryInstance();
  kelvra::Node* root = lm ? lm->LevelRoot() : nullptr;
  if (!root) return (b - a).Length();
  return (root->WorldToLocal(b) - root->WorldToLocal(a)).Length();
}

}  // namespace KelvraMatch
