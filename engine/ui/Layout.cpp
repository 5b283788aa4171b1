#include "engine/ui/Layout.h"

#include <cmath>

#include <vector>

#include "engine/core/Component.h"

namespace kelvra::Layout {
namespace {

Vec2 ParentSize(const Node& node) {
  const Node* p = node.parent();
  return p ? p->size() : Vec2{};
}

// How a node follows the canvas height, and what the last fit set from which design.
class CanvasFit : public Component {
 public:
  explicit CanvasFit(Grow how) : how(how) {}
  Grow how;
  float designY = 0, designH = 0;  // as the game's code set them
  float setY = 0, setH = 0;        // as the fit left them
  float grown = 0;                 // the height it grew by (its own units)
  bool fitted = false;
};

// The nodes that follow the canvas height, in the order they were marked (parents first).
thread_local std::vector<NodeHandle> g_following;

float GrownOf(const Node* parent, float extra) {
  if (!parent) return 0;
  if (parent->size().x <= 0 && parent->size().y <= 0) return extra;  // the canvas itself
  const CanvasFit* f = parent->GetComponent<CanvasFit>();
  return f ? f->grown : 0;
}

void Fit(Node& node, CanvasFit& f, float extra) {
  const Node* parent = node.parent();
  const bool canvasLevel = !parent || (parent->size().x <= 0 && parent->size().y <= 0);
  const float parentGrown = GrownOf(parent, extra);
  const Vec2 pos = node.localPosition(), size = node.size();
  if (f.how == Grow::Cover) {
    // The whole canvas, wherever the parent sits.
    const Vec2 canvas{kCanvasSize.x, kCanvasSize.y + extra};
    const Vec2 scale = parent ? parent->WorldScale() : Vec2{1, 1};
    const Vec2 at = parent ? parent->WorldToLocal(canvas * 0.5f) : canvas * 0.5f;
    const Vec2 want{canvas.x / (scale.x != 0 ? std::fabs(scale.x) : 1), canvas.y / (scale.y != 0 ? std::fabs(scale.y) : 1)};
    if (at != pos) node.SetLocalPosition(at);
    if (want != size) node.SetSize(want);
    return;
  }
  if (!f.fitted || pos.y != f.setY) f.designY = pos.y;
  if (!f.fitted || size.y != f.setH) f.designH = size.y;
  f.fitted = true;
  const float scaleY = std::fabs(node.localScale().y) > 0 ? std::fabs(node.localScale().y) : 1;
  float dy = 0, dh = 0;
  switch (f.how) {
    case Grow::Top: dy = canvasLevel ? 0 : -parentGrown / 2; break;
    case Grow::Middle: dy = canvasLevel ? parentGrown / 2 : 0; break;
    case Grow::Bottom: dy = canvasLevel ? parentGrown : parentGrown / 2; break;
    case Grow::Stretch:
      dy = canvasLevel ? parentGrown / 2 : 0;
      dh = parentGrown / scaleY;
      break;
    case Grow::Cover: break;
  }
  f.setY = f.designY + dy;
  f.setH = f.designH + dh;
  f.grown = dh;
  if (f.setY != pos.y) node.SetLocalPosition({pos.x, f.setY});
  if (f.setH != size.y) node.SetSize({size.x, f.setH});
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
  GrowWithCanvas(node, Grow::Stretch);
  if (parentSize.x <= 0 && parentSize.y <= 0) {
    node.SetSize(kCanvasSize);
    node.SetLocalPosition(kCanvasSize * 0.5f);
    return;
  }
  node.SetSize(parentSize);
  node.SetLocalPosition({});
}

void GrowWithCanvas(Node& node, Grow how) {
  if (auto* f = node.GetComponent<CanvasFit>()) {
    f->how = how;
    return;
  }
  node.AddComponent<CanvasFit>(how);
  g_following.push_back(node.Handle());
}

void FitToCanvasHeight(float canvasHeight) {
  const float extra = canvasHeight - kCanvasSize.y;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < g_following.size(); ++i) {
    Node* node = g_following[i].Get();
    if (!node) continue;  // gone with its scene
    g_following[kept++] = g_following[i];
    if (auto* f = node->GetComponent<CanvasFit>()) Fit(*node, *f, extra);
  }
  g_following.resize(kept);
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
