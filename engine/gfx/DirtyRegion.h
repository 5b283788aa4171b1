#pragma once
#include <optional>
#include <vector>

#include "engine/gfx/RenderScene.h"

namespace kelvra {

// What a frame showed, item by item, to find the part of the canvas that changed since.
struct DrawSignature {
  const Graphic* graphic = nullptr;
  Rect rect;               // where it draws, grown for rotation, outlines and soft edges
  float alpha = 1;
  Color color;
  std::size_t content = 0; // Graphic::ContentKey(); 0: unknown
  bool outside = false;    // Graphic::DrawsOutsideRect()
  bool state = false;      // Graphic::SetsDrawState()
  bool operator==(const DrawSignature& o) const {
    return graphic == o.graphic && rect.x == o.rect.x && rect.y == o.rect.y && rect.w == o.rect.w &&
           rect.h == o.rect.h && alpha == o.alpha && color == o.color && content == o.content;
  }
};

void SignDrawList(const std::vector<DrawItem>& items, std::vector<DrawSignature>& out);

// The canvas rectangle covering every item that changed between two frames, or nullopt when the
// whole frame must be drawn (the lists do not line up item by item, an item of unknown content is
// shown, or one that draws outside its rectangle changed). An empty rectangle: nothing changed.
std::optional<Rect> ChangedRegion(const std::vector<DrawSignature>& before, const std::vector<DrawSignature>& now);
// The same change as at most maxParts rectangles that do not overlap, so that two small changes
// far apart (a pulse here, a hand moving there) redraw two small parts rather than everything
// between them; empty when nothing changed.
std::optional<std::vector<Rect>> ChangedRegions(const std::vector<DrawSignature>& before,
                                                const std::vector<DrawSignature>& now, std::size_t maxParts = 4);

// Draws the items; with a region (a frame redrawn in part), only those that must be drawn again
// to repaint it: they reach into it, may draw anywhere, or set up how the others draw.
// signatures: SignDrawList of the same items, read only with a region.
void DrawItems(Renderer& renderer, const std::vector<DrawItem>& items, const std::vector<DrawSignature>& signatures,
               const Rect* region);

}  // namespace kelvra
