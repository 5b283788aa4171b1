#include "ui/SharedOverlays.h"

#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Spinner.h"
#include "engine/ui/Text.h"
#include "online/ConnectionErrorGUI.h"
#include "common/Theme.h"
#include "ui/UI_TweenEffect.h"
#include "online/WaitingScreenUI.h"

namespace KelvraMatch {

namespace {
constexpr int kWaitingOrder = 900;        // above every window of a scene
// Higher than the waiting screen, so the problem window lies over it when both are shown.
constexpr int kConnectionErrorOrder = 950;
}  // namespace

void BuildSharedOverlays(kelvra::Node& sceneRoot) {
  using kelvra::Rect;
  using kelvra::Vec2;
  Theme::EnsureSprites();
  // Behaviours start once both overlays exist.
  kelvra::ActivationScope scope;
  kelvra::EventSystem::Make();  // the window's buttons are created only when it first opens

  // Waiting screen: its first child is the overlay, hidden until a request is under way.
  kelvra::Node& waiting = sceneRoot.AddChild("WaitingScreen");
  waiting.SetSortingOrder(kWaitingOrder);
  kelvra::Layout::Stretch(waiting);
  waiting.AddComponent<WaitingScreenUI>();
  kelvra::Image& overlay = Theme::Dim(waiting, "Overlay");
  kelvra::Node& overlayNode = overlay.node();
  Theme::Panel(overlayNode, "Card", Theme::Centered(overlayNode, {220, 220}), Theme::PanelStyle::Dark);
  kelvra::Node& spinner = overlayNode.AddChild("Spinner");
  spinner.SetSize({120, 120});
  spinner.AddComponent<kelvra::Image>("theme/spinner");
  auto& spin = spinner.AddComponent<kelvra::Spinner>();
  spin.degreesPerSec = 360;
  spin.stepDegrees = 30;
  overlayNode.SetActive(false);

  // Connection-problem window.
  kelvra::Node& gui = sceneRoot.AddChild("ConnectionErrorGUI");
  gui.SetSortingOrder(kConnectionErrorOrder);
  kelvra::Layout::Stretch(gui);
  Theme::Dim(gui, "Dim").node().SetActive(false);
  kelvra::Node& window = Theme::Panel(gui, "ConnectionError", Theme::Centered(gui, {620, 560}, {0, -20}));
  Theme::Image(window, "Icon", "theme/alert", {250, 40, 120, 120});
  Theme::Panel(window, "Inner", {50, 180, 520, 190}, Theme::PanelStyle::Cream).GetComponent<kelvra::Image>()->raycastTarget = false;
  Theme::Label(window, "Text", ConnectionErrorGUI::kDefaultMessage, {80, 195, 460, 160}, Theme::kBodyPx + 4);
  Theme::Button(window, "Exit", "Exit", {50, 400, 250, 110}, Theme::ButtonStyle::Red);
  Theme::Button(window, "Retry", "Retry", {320, 400, 250, 110}, Theme::ButtonStyle::Green);
  auto& swell = window.AddComponent<UI_TweenEffect>();
  swell.autoPlay = true;
  swell.disableAfterAutoplay = false;
  swell.m_Duration = 0.35f;
  swell.m_Easing = kelvra::Ease::OutBack;
  swell.targetAnimScale = 0.6f;
  window.SetActive(false);
  // Exit while the game cannot go on without the server: it says so and tries again by itself.
  kelvra::Node& offline = Theme::Panel(gui, "Offline", Theme::Centered(gui, {620, 300}, {0, -20}));
  Theme::Title(offline, "Title", "No connection", {0, 40, 620, 80}, Theme::kHeadingPx);
  Theme::Label(offline, "Text", "The game tries again by itself\nwhen the network is back.", {40, 130, 540, 130},
               Theme::kBodyPx);
  offline.SetActive(false);
  gui.AddComponent<ConnectionErrorGUI>();
}

}  // namespace KelvraMatch
