// Layout helpers on the portrait canvas.
#include <gtest/gtest.h>

#include <string>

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

// A scene laid out for 720 x 1280 follows a taller canvas where its nodes say so: a layer that
// fills the canvas grows with it (its children centred), a row kept at the bottom moves with the
// bottom edge, a child kept at its grown parent's top stays put, a dim covers the whole canvas,
// and an unmarked node stays where it was laid out. What the game's code sets later is the new
// design; back at 1280 everything is where it was laid out.
TEST(LayoutTest, MarkedNodesFollowATallerCanvasAndBack) {
  test::TestEngine t;
  Node& scene = t.Root().AddChild("Scene");
  Node& back = scene.AddChild("Back");
  Layout::Stretch(back);
  Node& title = back.AddChild("Title");
  Layout::Place(title, {0, 40, 720, 100});
  Layout::GrowWithCanvas(title, Layout::Grow::Top);
  Node& window = back.AddChild("Window");
  Layout::Place(window, {60, 440, 600, 400});
  Node& footer = back.AddChild("Footer");
  Layout::Place(footer, {0, 1180, 720, 100});
  Layout::GrowWithCanvas(footer, Layout::Grow::Bottom);
  Node& dim = window.AddChild("Dim");
  Layout::GrowWithCanvas(dim, Layout::Grow::Cover);
  Node& top = scene.AddChild("TopPanel");
  Layout::Place(top, {0, 0, 720, 200});
  Node& row = scene.AddChild("BoostRow");
  Layout::Place(row, {0, 1140, 720, 130});
  Layout::GrowWithCanvas(row, Layout::Grow::Bottom);
  Node& popup = scene.AddChild("Popup");
  Layout::Place(popup, {60, 440, 600, 400});
  Layout::GrowWithCanvas(popup, Layout::Grow::Middle);

  const float extra = 1560 - 1280;
  struct Case {
    const char* name;
    Node* node;
    float wantTop, wantHeight;  // on the canvas
  };
  const Case grown[] = {
      {"a layer filling the canvas grows with it", &back, 0, 1560},
      {"its child kept at the top stays", &title, 40, 100},
      {"its other children stay centred in it", &window, 440 + extra / 2, 400},
      {"its child kept at the bottom follows the bottom edge", &footer, 1180 + extra, 100},
      {"a dim covers the whole canvas", &dim, 0, 1560},
      {"an unmarked node stays", &top, 0, 200},
      {"a row kept at the bottom follows the bottom edge", &row, 1140 + extra, 130},
      {"a node kept in the middle moves to the middle", &popup, 440 + extra / 2, 400},
  };
  for (int pass = 0; pass < 2; ++pass) {
    Layout::FitToCanvasHeight(1560);  // a second fit changes nothing
    for (const Case& c : grown) {
      SCOPED_TRACE(std::string(c.name) + (pass ? " (again)" : ""));
      EXPECT_FLOAT_EQ(c.node->WorldRect().y, c.wantTop);
      EXPECT_FLOAT_EQ(c.node->WorldRect().h, c.wantHeight);
    }
  }

  // The game places the popup anew: that is its design now, followed again.
  Layout::Place(popup, {60, 400, 600, 400});
  Layout::FitToCanvasHeight(1560);
  EXPECT_FLOAT_EQ(popup.WorldRect().y, 400 + extra / 2);

  Layout::FitToCanvasHeight(1280);
  EXPECT_FLOAT_EQ(back.WorldRect().h, 1280);
  EXPECT_FLOAT_EQ(dim.WorldRect().h, 1280);
  EXPECT_FLOAT_EQ(footer.WorldRect().y, 1180);
  EXPECT_FLOAT_EQ(window.WorldRect().y, 440);
  EXPECT_FLOAT_EQ(row.WorldRect().y, 1140);
  EXPECT_FLOAT_EQ(popup.WorldRect().y, 400);
}

}  // namespace
}  // namespace kelvra
