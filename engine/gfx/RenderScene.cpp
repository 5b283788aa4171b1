#include "engine/gfx/RenderScene.h"

#include <algorithm>
#include <cmath>

namespace kelvra {
namespace {

struct Transform {
  Vec2 position;
  Vec2 scale;
  float rotationDeg;
  int order;
};


void Visit(Node& node, const Transform& t, std::vector<DrawItem>& out) {
  for (auto& component : node.components()) {
    auto* g = dynamic_cast<Graphic*>(component.get());
    if (!g || !g->enabled()) continue;
    DrawItem item;
    item.graphic = g;
    item.sortingOrder = t.order;
    item.ctx.center = t.position;
    item.ctx.scale = t.scale;
    item.ctx.rotationDeg = t.rotationDeg;
    const Vec2 size = node.size();
    // A mirrored node (negative scale) still gets a positive size here; the sign survives in
    // ctx.scale.
    item.ctx.rect = Rect::FromCenter(t.position, {size.x * std::fabs(t.scale.x), size.y * std::fabs(t.scale.y)});
    out.push_back(item);
  }
  for (auto& child : node.children()) {
    if (!child->activeSelf() || child->IsDestroying()) continue;
    // The same composition as Node::LocalToWorld: parent scale, then parent rotation.
    Transform ct;
    // With the parent at (100, 0), scale 2 and no rotation, a child at (10, 5) lands at (120, 10).
    ct.position = t.position + (child->localPosition() * t.scale).Rotated(t.rotationDeg);
    ct.scale = t.scale * child->localScale();
    ct.rotationDeg = t.rotationDeg + child->rotation();
    // A child's own order replaces the inherited one for its subtree, until a descendant sets
    // another.
    ct.order = child->sortingOrder() ? *child->sortingOrder() : t.order;
    Visit(*child, ct, out);
  }
}

}  // namespace

void CollectDrawList(Node& root, std::vector<DrawItem>& out) {
  out.clear();
  // Visit tests only children, so the root has to be tested here.
  if (!root.ActiveInHierarchy() || root.IsDestroying()) return;
  const Transform t{root.WorldPosition(), root.WorldScale(), root.WorldRotation(), root.EffectiveSortingOrder()};
  Visit(root, t, out);
  std::stable_sort(out.begin(), out.end(),
                   [](const DrawItem& a, const DrawItem& b) { return a.sortingOrder < b.sortingOrder; });
}

std::vector<DrawItem> CollectDrawList(Node& root) {
  std::vector<DrawItem> out;
  CollectDrawList(root, out);
  return out;
}

void RenderScene(Node& root, Renderer& renderer) {
  static thread_local std::vector<DrawItem> items;  // reused: steady frames allocate nothing
  std::vector<DrawItem> local;
  local.swap(items);  // a graphic that renders a nested scene gets its own buffer
  CollectDrawList(root, local);
  for (auto& item : local) item.graphic->Draw(renderer, item.ctx);
  local.swap(items);
}

}  // namespace kelvra
