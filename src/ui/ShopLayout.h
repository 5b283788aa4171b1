#pragma once
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Node.h"

namespace KelvraMatch::ShopLayout {

// A modal window of the shops: a full-screen node `name` (hidden) holding a dim layer that takes
// every touch and a centred panel "Window" with a title. Returns the panel.
kelvra::Node& ModalWindow(kelvra::Node& parent, const std::string& name, const std::string& title,
                          kelvra::Vec2 size, int sortingOrder);

// A plain container placed at rect (from the parent's top-left corner).
kelvra::Node& Group(kelvra::Node& parent, const std::string& name, const kelvra::Rect& rect);

}  // namespace KelvraMatch::ShopLayout
