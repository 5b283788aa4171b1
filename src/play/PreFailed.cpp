#include "play/PreFailed.h"

#include "board/LevelManager.h"
#include "engine/core/Node.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "play/LevelWindows.h"

namespace KelvraMatch {

namespace {
constexpr kelvra::Color kMet{40, 150, 60, 255}, kMissed{200, 50, 50, 255};
constexpr const char* kCheck = "\xE2\x9C\x93";
constexpr const char* kCross = "\xE2\x9C\x97";
}  // namespace

bool PreFailed::ScoreGoalMet(const LevelManager& level) { return level.score() >= level.settings().star1; }

bool PreFailed::TargetMet(const LevelManager& level) { return level.IsGoalMet(); }

void PreFailed::OnEnable() {
  LevelManager* lm = LevelManager::TryInstance();
  if (!lm) return;
  FailedCost = lm->settings().FailedCost;
  if (!buyButton) buyButton = node().Find("Image/Buy");
  if (buyButton) {
    if (kelvra::Node* price = buyButton->Find("Price"))
      if (auto* t = price->GetComponent<kelvra::Text>()) t->SetText(std::to_string(FailedCost));
    const std::size_t look = lm->settings().limitType == LIMIT::TIME ? 1 : 0;
    if (look < buyButtons.size())
      if (auto* img = buyButton->GetComponent<kelvra::Image>()) img->SetSprite(buyButtons[look]);
    buyButton->SetActive(lm->settings().enableInApps);
  }
  ShowGoal("Image/Goals/Score", ScoreGoalMet(*lm), "One star: " + std::to_string(lm->settings().star1) + " points");
  ShowGoal("Image/Goals/Target", TargetMet(*lm), "Goal: " + GoalText(*lm));
}

void PreFailed::ShowGoal(const std::string& path, bool met, const std::string& what) {
  kelvra::Node* n = node().Find(path);
  auto* t = n ? n->GetComponent<kelvra::Text>() : nullptr;
  if (!t) return;
  t->SetText(std::string(met ? kCheck : kCross) + " " + what);
  t->SetColor(met ? kMet : kMissed);
}

}  // namespace KelvraMatch
