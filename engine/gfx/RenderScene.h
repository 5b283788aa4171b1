#pragma once
#include <vector>

#include "engine/core/Node.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/Renderer.h"

namespace kelvra {

// One graphic to draw, with where its node is on the canvas.
struct DrawItem {
  Graphic* graphic = nullptr;
  DrawContext ctx;
  int sortingOrder = 0;
};

// The enabled graphics of active nodes under root (root included), in draw order: by
// Node::EffectiveSortingOrder, equal orders in tree order (parents before children, siblings in
// order). Transforms are passed down while walking, so the walk is linear in the node count.
std::vector<DrawItem> CollectDrawList(Node& root);
void CollectDrawList(Node& root, std::vector<DrawItem>& out);  // reuses out's storage

// Draws the tree into the renderer: CollectDrawList, then Draw for each graphic. It does not begin
// or end the frame, so a caller can draw more on top or take a screenshot before presenting.
void RenderScene(Node& root, Renderer& renderer);

}  // namespace kelvra
