#pragma once
#include <cstddef>
#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/gfx/Renderer.h"

namespace kelvra {

// What the render pass hands each graphic: its node's rectangle in canvas pixels and the like.
struct DrawContext {
  Rect rect;              // node's world rectangle (size x |scale|, centred on its position)
  Vec2 center;            // node's world position
  Vec2 scale;             // node's world scale
  float rotationDeg = 0;  // node's world rotation
  float alpha = 1;        // inherited opacity multiplier
};

// A drawable behaviour. The render pass (RenderScene) walks active nodes in sorting order (see
// Node::SetSortingOrder) and calls Draw for each enabled graphic; hit testing walks the same order
// backwards and asks RaycastHit for graphics with raycastTarget set.
class Graphic : public Behaviour {
 public:
  Color color() const { return color_; }
  void SetColor(Color c);
  bool raycastTarget = false;

  virtual void Draw(Renderer& renderer, const DrawContext& ctx) = 0;

  // For redrawing only what changed: a number that changes whenever what the graphic draws does,
  // apart from its node's rectangle, rotation, opacity and colour (compared by the caller).
  // 0: unknown, so a frame where it is shown is drawn whole.
  virtual std::size_t ContentKey() const { return 0; }
  // True when it may draw outside its node's rectangle: a change of it redraws everything.
  virtual bool DrawsOutsideRect() const { return false; }
  // True when drawing it changes how the graphics after it draw (a clip): it is drawn on every
  // frame, however little of the picture is redrawn.
  virtual bool SetsDrawState() const { return false; }
  // Default: the node's world rectangle contains the point.
  virtual bool RaycastHit(Vec2 canvasPos) const;

 protected:
  Color color_ = Color::White();
};

}  // namespace kelvra
