/*
 * Finds what changed between two frames so that only that part is painted again. SignDrawList
 * records a signature for each draw item, ChangedRegion compares the lists of two frames index by
 * index, and DrawItems repaints the items that matter to the resulting region. Signatures from the
 * earlier frame are only compared; their graphic pointers are not followed.
 */
#include "engine/gfx/DirtyRegion.h"

#include <algorithm>
#include <cmath>

#include "engine/gfx/Graphic.h"

namespace kelvra {
namespace {

Rect Union(const Rect& a, const Rect& b) {
  // An empty a adds nothing, so ChangedRegion can start from a zero rectangle without pulling the
  // region towards the origin.
  if (a.w <= 0 || a.h <= 0) return b;
  const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const float x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

bool ReachesInto(const DrawSignature& item, const Rect& region) {
  if (item.outside || item.state) return true;
  const Rect& r = item.rect;
  return r.x < region.x + region.w && region.x < r.x + r.w && r.y < region.y + region.h && region.y < r.y + r.h;
}

}  // namespace

void SignDrawList(const std::vector<DrawItem>& items, std::vector<DrawSignature>& out) {
  out.clear();
  out.reserve(items.size());
  for (const DrawItem& item : items) {
    DrawSignature s;
    s.graphic = item.graphic;
    Rect r = item.ctx.rect;
    if (std::fmod(std::fabs(item.ctx.rotationDeg), 360.0f) > 0.01f) {
      // A turned rectangle stays inside the square of its diagonal.
      const float d = std::sqrt(r.w * r.w + r.h * r.h);
      r = Rect::FromCenter(r.Center(), {d, d});
    }
    // Outlines, shadows and anti-aliased edges reach a little beyond.
    const float grow = 10 + 0.1f * std::max(r.w, r.h);
    // A 30 x 40 item turned by 45 degrees becomes 50 x 50, then grows by 15 on each side to 80 x
    // 80.
    s.rect = {r.x - grow, r.y - grow, r.w + 2 * grow, r.h + 2 * grow};
    s.alpha = item.ctx.alpha;
    s.color = item.graphic->color();
    s.content = item.graphic->ContentKey();
    s.outside = item.graphic->DrawsOutsideRect() || item.ctx.rect.w <= 0 || item.ctx.rect.h <= 0;
    s.state = item.graphic->SetsDrawState();
    out.push_back(s);
  }
}

std::optional<Rect> ChangedRegion(const std::vector<DrawSignature>& before, const std::vector<DrawSignature>& now) {
  if (before.size() != now.size()) return std::nullopt;
  Rect region{0, 0, 0, 0};
  for (std::size_t i = 0; i < now.size(); ++i) {
    const DrawSignature& a = before[i];
    const DrawSignature& b = now[i];
    if (a.graphic != b.graphic || b.content == 0) return std::nullopt;
    if (a == b) continue;
    if (a.outside || b.outside) return std::nullopt;
    // Both places count: the old one must be cleared and the new one painted.
    region = Union(region, a.rect);
    region = Union(region, b.rect);
  }
  return region;
}

void DrawItems(Renderer& renderer, const std::vector<DrawItem>& items, const std::vector<DrawSignature>& signatures,
               const Rect* region) {
  // List order is kept, so overlapping items cover each other as in a full draw.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (!region || ReachesInto(signatures[i], *region)) items[i].graphic->Draw(renderer, items[i].ctx);
}

}  // namespace kelvra
