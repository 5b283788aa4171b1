/*
 * Lays out the hidden update notice and hides it again when its button is pressed. Build makes a
 * dimmed, stretched node with a framed text and an OK button, attaches the behaviour and returns
 * the node switched off. OnCreate ties the button to Show, which switches that whole node, dimming
 * included.
 */
#include "ui/NeedUpdatePopup.h"

#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "common/Theme.h"
#include "ui/UI_TweenEffect.h"

namespace KelvraMatch {

namespace {
constexpr int kPopupOrder = 600;  // over the panels, under the shared overlays
}

kelvra::Node& NeedUpdatePopup::Build(kelvra::Node& parent) {
  kelvra::Node& popup = parent.AddChild("NeedUpdatePopup");
  popup.SetSortingOrder(kPopupOrder);
  kelvra::Layout::Stretch(popup);
  Theme::Dim(popup);
  kelvra::Node& frame = Theme::Panel(popup, "Frame", Theme::Centered(popup, {620, 560}));
  Theme::Title(frame, "Title", "Update available", {0, 40, 620, 80}, Theme::kHeadingPx);
  Theme::Label(frame, "Text",
               "A new version of Kelvra Match is out. Please update the game to keep playing "
               "online.",
               {60, 150, 500, 220});
  // Centred in the 620-wide frame: 160 + 300 + 160.
  Theme::Button(frame, "Close", "OK", {160, 410, 300, 110});
  auto& swell = frame.AddComponent<UI_TweenEffect>();
  swell.autoPlay = true;
  swell.disableAfterAutoplay = false;
  swell.m_Duration = 0.35f;
  swell.m_Easing = kelvra::Ease::OutBack;
  // Attached after the frame is filled, because OnCreate looks up "Frame/Close" by path and binds
  // nothing when it is absent.
  popup.AddComponent<NeedUpdatePopup>();
  popup.SetActive(false);
  return popup;
}

void NeedUpdatePopup::OnCreate() {
  if (kelvra::Node* close = node().Find("Frame/Close"))
    if (auto* button = close->GetComponent<kelvra::Button>())
      button->onClick.ConnectForever([this] { Show(false); });
}

void NeedUpdatePopup::Show(bool shown) { node().SetActive(shown); }

}  // namespace KelvraMatch
