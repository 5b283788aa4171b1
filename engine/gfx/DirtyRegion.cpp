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

float Area(const Rect& r) { return r.w > 0 && r.h > 0 ? r.w * r.h : 0; }

bool Overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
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
  const auto parts = ChangedRegions(before, now, 1);
  if (!parts) return std::nullopt;
  return parts->empty() ? Rect{0, 0, 0, 0} : parts->front();
}

std::optional<std::vector<Rect>> ChangedRegions(const std::vector<DrawSignature>& before,
                                                const std::vector<DrawSignature>& now, std::size_t maxParts) {
  if (before.size() != now.size()) return std::nullopt;
  maxParts = std::max<std::size_t>(maxParts, 1);
  std::vector<Rect> parts;
  for (std::size_t i = 0; i < now.size(); ++i) {
    const DrawSignature& a = before[i];
    const DrawSignature& b = now[i];
    if (a.graphic != b.graphic || b.content == 0) return std::nullopt;
    if (a == b) continue;
    if (a.outside || b.outside) return std::nullopt;
    parts.push_back(Union(a.rect, b.rect));
  }
  // Many changes at once (a board refilling): one rectangle round them all.
  constexpr std::size_t kMaxMerged = 48;
  if (parts.size() > kMaxMerged) {
    Rect all{0, 0, 0, 0};
    for (const Rect& r : parts) all = Union(all, r);
    return std::vector<Rect>{all};
  }
  // Overlapping parts become one; then, while there are too many, the two whose union adds the
  // least area beyond their own.
  for (;;) {
    std::size_t bi = 0, bj = 0;
    float best = -1;
    bool overlapping = false;
    for (std::size_t i = 0; i < parts.size() && !overlapping; ++i)
      for (std::size_t j = i + 1; j < parts.size(); ++j) {
        if (Overlap(parts[i], parts[j])) {
          bi = i, bj = j, overlapping = true;
          break;
        }
        const float extra = Area(Union(parts[i], parts[j])) - Area(parts[i]) - Area(parts[j]);
        if (best < 0 || extra < best) best = extra, bi = i, bj = j;
      }
    if (!overlapping && parts.size() <= maxParts) break;
    parts[bi] = Union(parts[bi], parts[bj]);
    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(bj));
  }
  return parts;
}

void DrawItems(Renderer& renderer, const std::vector<DrawItem>& items, const std::vector<DrawSignature>& signatures,
               const Rect* region) {
  // List order is kept, so overlapping items cover each other as in a full draw.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (!region || ReachesInto(signatures[i], *region)) items[i].graphic->Draw(renderer, items[i].ctx);
}

}  // namespace kelvra
