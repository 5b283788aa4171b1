/*
 * Computes sizes and centre positions for nodes from the sizes they have at the time of the call.
 * Nothing is remembered, so parents and children must be sized first, and a later size change
 * needs a new call. AnchorTo and Stretch treat a parent with neither width nor height as the whole
 * canvas.
 */
#include "engine/ui/Layout.h"

#include <cmath>

namespace kelvra::Layout {
namespace {

Vec2 ParentSize(const Node& node) {
  const Node* p = node.parent();
  return p ? p->size() : Vec2{};
}

Vec2 AnchorFactor(Anchor a) {
  switch (a) {
    case Anchor::TopLeft: return {-0.5f, -0.5f};
    case Anchor::Top: return {0, -0.5f};
    case Anchor::TopRight: return {0.5f, -0.5f};
    case Anchor::Left: return {-0.5f, 0};
    case Anchor::Center: return {0, 0};
    case Anchor::Right: return {0.5f, 0};
    case Anchor::BottomLeft: return {-0.5f, 0.5f};
    case Anchor::Bottom: return {0, 0.5f};
    case Anchor::BottomRight: return {0.5f, 0.5f};
  }
  return {};
}

}  // namespace

// For a 200x100 parent, a 50x20 rectangle in its top-left corner gives (25, 10) - (100, 50) =
// (-75, -40).
Vec2 CenterIn(const Node& parent, const Rect& r) { return r.Center() - parent.size() * 0.5f; }

void Place(Node& node, const Rect& r) {
  node.SetSize({r.w, r.h});
  node.SetLocalPosition(node.parent() ? CenterIn(*node.parent(), r) : r.Center());
}

void AnchorTo(Node& node, Anchor anchor, Vec2 offset) {
  Vec2 parentSize = ParentSize(node);
  Vec2 origin{};
  if (parentSize.x <= 0 && parentSize.y <= 0) {
    // A size-less parent stands for the canvas, measured from its top-left.
    parentSize = kCanvasSize;
    origin = kCanvasSize * 0.5f;
  }
  const Vec2 f = AnchorFactor(anchor);
  const Vec2 self = node.size() * node.localScale();
  const Vec2 point = origin + parentSize * f;
  // Subtracting the node's own anchor point lines up the matching edges: BottomRight in a 200x100
  // parent puts a 40x20 node at (100, 50) - (20, 10) = (80, 40).
  node.SetLocalPosition(point - Vec2{self.x * f.x, self.y * f.y} + offset);
}

void Stretch(Node& node) {
  Vec2 parentSize = ParentSize(node);
  if (parentSize.x <= 0 && parentSize.y <= 0) {
    node.SetSize(kCanvasSize);
    node.SetLocalPosition(kCanvasSize * 0.5f);
    return;
  }
  node.SetSize(parentSize);
  node.SetLocalPosition({});
}

float Stack(Node& parent, Axis axis, float spacingPx, float paddingPx) {
  const bool vertical = axis == Axis::Vertical;
  const float extent = vertical ? parent.size().y : parent.size().x;
  float pos = -extent / 2 + paddingPx;
  bool first = true;
  for (auto& c : parent.children()) {
    if (!c->activeSelf() || c->IsDestroying()) continue;
    if (!first) pos += spacingPx;
    first = false;
    const float len = std::fabs(vertical ? c->size().y * c->localScale().y : c->size().x * c->localScale().x);
    c->SetLocalPosition(vertical ? Vec2{0, pos + len / 2} : Vec2{pos + len / 2, 0});
    pos += len;
  }
  // Adding extent / 2 undoes the start offset: padding 10, spacing 5 and children of 40 and 60
  // give 10 + 40 + 5 + 60 + 10 = 125, whatever the parent's extent.
  return pos + paddingPx + extent / 2;
}

}  // namespace kelvra::Layout
