// Layout helpers on the portrait canvas.
#include <gtest/gtest.h>

#include "engine/ui/Layout.h"
#include "support/TestEngine.h"

namespace kelvra {
namespace {

using Layout::Anchor;

// Builds small node trees, applies the layout helpers and compares the resulting world rectangles
// with positions worked out by hand. Place sets the panels up, then AnchorTo, Stretch or Stack
// positions nodes within them.
TEST(LayoutTest, AnchorsPlaceTheMatchingCornerOrEdge) {
  struct Case {
    const char* name;
    Anchor anchor;
    Vec2 offset;
    Rect expected;  // in canvas pixels
  };
  // A 100 x 50 node inside a 400 x 300 panel whose top-left is at (160, 490).
  const Case cases[] = {
      {"top left", Anchor::TopLeft, {}, {160, 490, 100, 50}},
      {"top with margin", Anchor::Top, {0, 20}, {310, 510, 100, 50}},
      {"bottom right", Anchor::BottomRight, {-10, -10}, {450, 730, 100, 50}},
      {"center", Anchor::Center, {}, {310, 615, 100, 50}},
      {"left", Anchor::Left, {}, {160, 615, 100, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestEngine t;
    Node& panel = t.Root().AddChild("Panel");
    Layout::Place(panel, {160, 490, 400, 300});
    Node& n = panel.AddChild("N");
    n.SetSize({100, 50});
    // The node's size has to be set first, since it enters the result. Bottom right: the panel's
    // corner is (560, 790), less the size (460, 740), less the margin (450, 730).
    Layout::AnchorTo(n, c.anchor, c.offset);
    const Rect r = n.WorldRect();
    EXPECT_FLOAT_EQ(r.x, c.expected.x);
    EXPECT_FLOAT_EQ(r.y, c.expected.y);
    EXPECT_FLOAT_EQ(r.w, c.expected.w);
  }
}

TEST(LayoutTest, RootChildrenUseCanvasCoordinatesAndStacksSkipHiddenNodes) {
  test::TestEngine t;
  Node& bar = t.Root().AddChild("Bar");
  Layout::AnchorTo(bar, Anchor::BottomRight);  // size-less: a point at the canvas corner
  EXPECT_EQ(bar.WorldPosition(), (Vec2{720, 1280}));
  Node& full = t.Root().AddChild("Full");
  Layout::Stretch(full);
  EXPECT_FLOAT_EQ(full.WorldRect().w, 720);
  EXPECT_FLOAT_EQ(full.WorldRect().y, 0);

  Node& column = t.Root().AddChild("Column");
  Layout::Place(column, {0, 0, 300, 1000});
  for (float h : {100.0f, 50.0f, 80.0f}) column.AddChild("Item").SetSize({200, h});
  // Hiding the middle item removes its height and one gap, so the third follows the first directly
  // at 20 + 100 + 10 = 130.
  column.Child(1)->SetActive(false);
  const float used = Layout::Stack(column, Layout::Axis::Vertical, 10, 20);
  // The returned length includes the padding at both ends: 230 here.
  EXPECT_FLOAT_EQ(used, 20 + 100 + 10 + 80 + 20);
  EXPECT_FLOAT_EQ(column.Child(0)->WorldRect().y, 20);
  EXPECT_FLOAT_EQ(column.Child(2)->WorldRect().y, 20 + 100 + 10);
}

}  // namespace
}  // namespace kelvra
