#include "ui/LifesUI.h"

#include <cstdio>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/ui/Text.h"
#include "ui/Theme.h"

namespace KelvraMatch {

std::string LifesUI::FormatCountdown(LifeManager::Seconds timeLeft) {
  // Minutes and seconds components of the time left; hours are not shown.
  long long total = timeLeft.count();
  const bool negative = total < 0;
  if (negative) total = -total;
  const long long minutes = (total / 60) % 60;
  const long long seconds = total % 60;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%02lld:%02lld", negative ? "-" : "", minutes, seconds);
  return buf;
}

LifesUI& LifesUI::Build(kelvra::Node& parent, GameType type, float x, float y) {
  auto& panel = Theme::Panel(parent, "Lifes", kelvra::Rect{x, y, 220, 90}, Theme::PanelStyle::Cream);
  auto& lifeText = Theme::Label(panel, "LifeText", "5", kelvra::Rect{10, 10, 70, 70}, Theme::kHeadingPx);
  auto& countdown = Theme::Label(panel, "CountdownText", "Full", kelvra::Rect{80, 10, 130, 70},
                                 Theme::kBodyPx);
  auto& ui = panel.AddComponent<LifesUI>();
  ui.gameType = type;
  ui.lifeText = &lifeText;
  ui.countdownText = &countdown;
  return ui;
}

void LifesUI::OnCreate() {
  if (!lifeText)
    if (auto* n = node().Find("LifeText")) lifeText = n->GetComponent<kelvra::Text>();
  if (!countdownText)
    if (auto* n = node().Find("CountdownText")) countdownText = n->GetComponent<kelvra::Text>();
}

void LifesUI::Start() {
  lifeSub_ = LifeManager::OnLifeChanged.Connect([this](GameType t, int c) { OnLifeChanged(t, c); });
  timeSub_ = LifeManager::OnTimeChanged.Connect(
      [this](GameType t, LifeManager::Seconds s) { OnTimeChanged(t, s); });
  if (lifeText) lifeText->SetText(std::to_string(LifeManager::GetLife(gameType)));
}

void LifesUI::OnDestroy() {
  lifeSub_.Reset();
  timeSub_.Reset();
}

void LifesUI::OnLifeChanged(GameType type, int count) {
  if (type != gameType) return;
  if (lifeText) lifeText->SetText(std::to_string(count));
  kelvra::Log::Write(std::string("OnLifeChanged ") + GameTypeName(type) + " : " + std::to_string(count));
  if (count > 4 && countdownText) countdownText->SetText("Full");
}

void LifesUI::OnTimeChanged(GameType type, LifeManager::Seconds timeLeft) {
  if (type != gameType || LifeManager::GetLife(gameType) > 4) return;
  if (countdownText) countdownText->SetText(FormatCountdown(timeLeft));
}

}  // namespace KelvraMatch
