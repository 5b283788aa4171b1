#include "ui/Toast.h"

#include "common/Theme.h"
#include "engine/core/Node.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"

namespace KelvraMatch {

Toast& Toast::Build(kelvra::Node& parent, const std::string& name, float y, int sortingOrder) {
  kelvra::Node& root = parent.AddChild(name);
  kelvra::Layout::Stretch(root);
  root.SetSortingOrder(sortingOrder);
  kelvra::Node& banner = Theme::Panel(root, "Banner", {90, y - 50, 540, 100}, Theme::PanelStyle::Dark);
  banner.GetComponent<kelvra::Image>()->raycastTarget = false;
  Theme::Label(banner, "Text", "", {20, 12, 500, 76}, Theme::kBodyPx, Theme::kTextLight);
  banner.SetActive(false);
  return root.AddComponent<Toast>();
}

void Toast::OnCreate() {
  banner_ = node().Find("Banner");
  if (kelvra::Node* t = banner_ ? banner_->Find("Text") : nullptr) label_ = t->GetComponent<kelvra::Text>();
}

void Toast::Show(const std::string& text) {
  if (label_) label_->SetText(text);
  if (banner_) banner_->SetActive(true);
  if (hide_) StopRoutine(hide_);
  hide_ = StartRoutine(HideLater());
}

const std::string& Toast::text() const {
  static const std::string none;
  return label_ ? label_->text() : none;
}

bool Toast::IsShown() const { return banner_ && banner_->activeSelf(); }

kelvra::Routine Toast::HideLater() {
  co_await kelvra::WaitRealSeconds(kShownSec);
  if (banner_) banner_->SetActive(false);
}

}  // namespace KelvraMatch
