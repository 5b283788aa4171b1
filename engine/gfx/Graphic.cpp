/*
 * Changes a graphic's colour, asking for a redraw only when it differs, and hit-tests its node's
 * rectangle.
 */
#include "engine/gfx/Graphic.h"

#include "engine/core/Engine.h"
#include "engine/core/Node.h"

namespace kelvra {

void Graphic::SetColor(Color c) {
  if (c == color_) return;
  color_ = c;
  Engine::RequestRedraw();
}

bool Graphic::RaycastHit(Vec2 canvasPos) const {
  return attached() && node().WorldRect().Contains(canvasPos);
}

}  // namespace kelvra
