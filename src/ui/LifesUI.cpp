#include "ui/LifesUI.h"

#include <cstdio>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/gfx/PixelCanvas.h"
#include "engine/gfx/Sprites.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "common/Theme.h"
#include "player/SaveManager.h"
#include "ui/ResourcesUI.h"

namespace KelvraMatch {

std::string LifesUI::FormatCountdown(LifeManager::Seconds timeLeft) {
  // Minutes and seconds components of the time left; hours are not shown.
  long long total = timeLeft.count();
  const bool negative = total < 0;
  // The sign is taken off first, since division and remainder of a negative total would make both
  // parts negative. -65 seconds gives "-01:05".
  if (negative) total = -total;
  // The remainder drops whole hours: 3905 seconds are 65 minutes and 5 seconds, shown as "05:05".
  const long long minutes = (total / 60) % 60;
  const long long seconds = total % 60;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%02lld:%02lld", negative ? "-" : "", minutes, seconds);
  return buf;
}

namespace {

constexpr const char* kHeartSprite = "lifes/heart";

// A red heart with a soft highlight, drawn once.
void EnsureHeartSprite() {
  if (kelvra::Sprites::Has(kHeartSprite)) return;
  constexpr int kSize = 96;
  kelvra::PixelCanvas canvas(kSize, kSize);
  const kelvra::Color shadow{120, 20, 40, 255}, red{232, 52, 76, 255}, shine{255, 170, 180, 200};
  auto heart = [&](float dx, float dy, float scale, kelvra::Color c) {
    const float r = 22 * scale;
    canvas.FillCircle({30 * scale + dx, 34 * scale + dy}, r, c);
    canvas.FillCircle({66 * scale + dx, 34 * scale + dy}, r, c);
    canvas.FillPolygon({{9 * scale + dx, 42 * scale + dy},
                        {87 * scale + dx, 42 * scale + dy},
                        {48 * scale + dx, 86 * scale + dy}},
                       c);
  };
  // The dark heart goes first, 3 pixels lower; the slightly smaller red one then covers it except
  // for a rim.
  heart(0, 3, 1.0f, shadow);
  heart(2, 0, 0.96f, red);
  canvas.FillEllipse({28, 26}, {9, 6}, shine);
  kelvra::Sprites::Register(kHeartSprite, std::move(canvas));
}

}  // namespace

LifesUI& LifesUI::Build(kelvra::Node& parent, GameType type, float x, float y) {
  EnsureHeartSprite();
  auto& panel = Theme::Panel(parent, "Lifes", kelvra::Rect{x, y, 230, 90}, Theme::PanelStyle::Cream);
  Theme::Image(panel, "Heart", kHeartSprite, kelvra::Rect{8, 7, 76, 76});
  auto& lifeText = Theme::Title(panel, "LifeText", "5", kelvra::Rect{8, 9, 76, 66}, Theme::kHeadingPx);
  auto& countdown = Theme::Label(panel, "CountdownText", "Full", kelvra::Rect{88, 10, 134, 70},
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
  grantSub_ = SaveManager::onUnlimitedPlayChanged.Connect([this] { RefreshGrant(); });
  if (lifeText) lifeText->SetText(std::to_string(LifeManager::GetLife(gameType)));
  RefreshGrant();
}

void LifesUI::OnDestroy() {
  lifeSub_.Reset();
  timeSub_.Reset();
  grantSub_.Reset();
}

void LifesUI::Update() {
  // The grant's countdown: with every whole second left; the life count comes back when it ends.
  if (showsGrant_ && (ResourcesUI::GrantSecondsLeft() != shownGrantSec_ || !SaveManager::IsUnlimitedPlay()))
    RefreshGrant();
}

void LifesUI::RefreshGrant() {
  const bool grant = gameType == GameType::Campaign && SaveManager::IsUnlimitedPlay();
  if (!grant) {
    if (showsGrant_) {
      showsGrant_ = false;
      const int count = LifeManager::GetLife(gameType);
      if (lifeText) lifeText->SetText(std::to_string(count));
      if (countdownText) countdownText->SetText(count > 4 ? "Full" : "");
    }
    return;
  }
  showsGrant_ = true;
  shownGrantSec_ = ResourcesUI::GrantSecondsLeft();
  if (lifeText) lifeText->SetText("---");
  if (countdownText) countdownText->SetText(ResourcesUI::FormatGrantTime(SaveManager::unlimitedPlay->GetTimeLeft()));
}

void LifesUI::OnLifeChanged(GameType type, int count) {
  if (type != gameType || showsGrant_) return;
  if (lifeText) lifeText->SetText(std::to_string(count));
  kelvra::Log::Trace(std::string("OnLifeChanged ") + GameTypeName(type) + " : " + std::to_string(count));
  if (count > 4 && countdownText) countdownText->SetText("Full");
}

void LifesUI::OnTimeChanged(GameType type, LifeManager::Seconds timeLeft) {
  if (type != gameType || showsGrant_ || LifeManager::GetLife(gameType) > 4) return;
  if (countdownText) countdownText->SetText(FormatCountdown(timeLeft));
}

}  // namespace KelvraMatch
