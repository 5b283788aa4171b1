/*
 * Places plain groups and modal windows for the shops. ModalWindow stacks a stretched root, a
 * dimming layer and a LazyPanel, then hides the root and returns the inner window for the caller
 * to fill; showing or hiding it goes through that window's parent.
 */
#include "ui/ShopLayout.h"

#include "common/Theme.h"
#include "engine/core/Behaviour.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"

namespace KelvraMatch::ShopLayout {

namespace {
// Puts off making the panel picture until the node is first enabled, so a window that is never
// opened costs none. The empty-sprite test keeps later openings from making it again.
class LazyPanelPicture : public kelvra::Behaviour {
 public:
  explicit LazyPanelPicture(kelvra::Vec2 size) : size_(size) {}

 protected:
  void OnEnable() override {
    if (auto* image = node().GetComponent<kelvra::Image>(); image && image->sprite().empty())
      image->SetSprite(Theme::PanelSprite(Theme::PanelStyle::Warm, static_cast<int>(size_.x), static_cast<int>(size_.y)));
  }

 private:
  kelvra::Vec2 size_;
};
}  // namespace

kelvra::Node& LazyPanel(kelvra::Node& parent, const std::string& name, const kelvra::Rect& rect) {
  kelvra::Node& n = parent.AddChild(name);
  kelvra::Layout::Place(n, rect);
  // Starts without a picture but already takes presses, so they do not fall through to what lies
  // behind.
  n.AddComponent<kelvra::Image>("").raycastTarget = true;
  n.AddComponent<LazyPanelPicture>(kelvra::Vec2{rect.w, rect.h});
  return n;
}

kelvra::Node& ModalWindow(kelvra::Node& parent, const std::string& name, const std::string& title,
                          kelvra::Vec2 size, int sortingOrder) {
  kelvra::Node& root = parent.AddChild(name);
  kelvra::Layout::Stretch(root);
  root.SetSortingOrder(sortingOrder);
  Theme::Dim(root);
  kelvra::Node& window = LazyPanel(root, "Window", Theme::Centered(root, size));
  Theme::Title(window, "Title", title, {20, 18, size.x - 40, 70});
  root.SetActive(false);
  return window;
}

kelvra::Node& Group(kelvra::Node& parent, const std::string& name, const kelvra::Rect& rect) {
  kelvra::Node& n = parent.AddChild(name);
  kelvra::Layout::Place(n, rect);
  return n;
}

}  // namespace KelvraMatch::ShopLayout
