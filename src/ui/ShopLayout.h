#pragma once
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Node.h"

namespace KelvraMatch::ShopLayout {

// Window sizes shared by the shops (each size of panel is drawn once, so they share a few).
inline constexpr kelvra::Vec2 kTallWindow{640, 1040};   // boost shop, inventory
inline constexpr kelvra::Vec2 kMediumWindow{640, 790};  // coin shop, life shop, in-level boost shop
inline constexpr kelvra::Vec2 kPopup{600, 520};         // confirmations

// A modal window of the shops: a full-screen node `name` (hidden) holding a dim layer that takes
// every touch and a centred panel "Window" with a title. Returns the panel.
kelvra::Node& ModalWindow(kelvra::Node& parent, const std::string& name, const std::string& title,
                          kelvra::Vec2 size, int sortingOrder);

// A warm panel that takes the touches on it, like Theme::Panel, whose picture is drawn when it is
// first shown: a window that is never opened costs no drawing at scene start.
kelvra::Node& LazyPanel(kelvra::Node& parent, const std::string& name, const kelvra::Rect& rect);

// A plain container placed at rect (from the parent's top-left corner).
kelvra::Node& Group(kelvra::Node& parent, const std::string& name, const kelvra::Rect& rect);

}  // namespace KelvraMatch::ShopLayout
