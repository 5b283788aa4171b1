#pragma once
#include "engine/core/Math.h"
#include "engine/core/Node.h"

namespace kelvra {

// Placing interface nodes on the 720 x 1280 portrait canvas. A node's position is its centre,
// relative to its parent's centre (the scene root has no size, so its children use plain canvas
// coordinates). These helpers take design-style rectangles measured from the parent's top-left.
namespace Layout {

enum class Anchor { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };
enum class Axis { Vertical, Horizontal };

constexpr Vec2 kCanvasSize{720, 1280};
constexpr Rect kCanvasRect{0, 0, 720, 1280};

// Local centre of a rectangle given from the parent's top-left corner.
Vec2 CenterIn(const Node& parent, const Rect& rectFromTopLeft);
// Sets the node's size and position from a rectangle measured from its parent's top-left.
void Place(Node& node, const Rect& rectFromTopLeft);
// Puts the node's anchor point at the parent's same anchor point, moved by offset.
void AnchorTo(Node& node, Anchor anchor, Vec2 offset = {});
// Fills the parent (or the whole canvas for a node with a size-less parent).
void Stretch(Node& node);
// Lines up the active children one after another from the start edge, centred across the axis.
// Returns the length used (padding included).
float Stack(Node& parent, Axis axis, float spacingPx, float paddingPx = 0);

// A taller canvas (a phone longer than 16:9): how a node follows the extra height. A node under a
// scene (a parent without a size: canvas coordinates) moves by the extra height times 0 (Top),
// 1/2 (Middle) or 1 (Bottom), or grows by all of it, centred (Stretch); a node inside one that
// grew keeps to its top or bottom edge, stays centred, or grows with it. Cover fills the whole
// canvas wherever its parent sits (a dim layer).
enum class Grow { Top, Middle, Bottom, Stretch, Cover };
// Makes the node follow the canvas height by the rule (Stretch does so by itself for the layers
// it makes fill the canvas or their parent). The node's position and size are what the game set;
// what it sets later is the new design.
void GrowWithCanvas(Node& node, Grow how);
// Applies the rules for this canvas height to every node that follows it (the program's frame
// loop calls it before each frame is drawn; 1280 puts everything back as it was laid out).
void FitToCanvasHeight(float canvasHeight);

}  // namespace Layout
}  // namespace kelvra
