#pragma once
#include "engine/gfx/Graphic.h"

namespace kelvra {

// Takes the touches on its node's whole rectangle and draws nothing: a row or a slot that is
// tapped as one, whatever its pictures cover.
class HitArea : public Graphic {
 public:
  KELVRA_CLONEABLE(HitArea)
  HitArea() { raycastTarget = true; }
  void Draw(Renderer&, const DrawContext&) override {}
  std::size_t ContentKey() const override { return 1; }  // never changes
};

}  // namespace kelvra
