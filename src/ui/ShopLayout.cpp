#include "ui/ShopLayout.h"

#include "common/Theme.h"
#include "engine/ui/Layout.h"

namespace KelvraMatch::ShopLayout {

kelvra::Node& ModalWindow(kelvra::Node& parent, const std::string& name, const std::string& title,
                          kelvra::Vec2 size, int sortingOrder) {
  kelvra::Node& root = parent.AddChild(name);
  kelvra::Layout::Stretch(root);
  root.SetSortingOrder(sortingOrder);
  Theme::Dim(root);
  kelvra::Node& window = Theme::Panel(root, "Window", Theme::Centered(root, size));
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
