/*
 * Builds small node trees and checks which graphics are drawn, in what order and into which
 * rectangles, without needing a display. A marker component logs itself to one shared list
 * whenever it draws, and the ordering tests clear that list, render the tree and compare the names
 * left in it. The rectangle test skips rendering and compares the collected draw list with the
 * transforms of the nodes themselves. The remaining tests count draw calls and renders, so they
 * rely on a marker issuing exactly one fill per draw.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gfx/Graphic.h"
#include "engine/gfx/HeadlessRenderer.h"
#include "engine/gfx/RenderScene.h"
#include "support/TestEngine.h"

using namespace kelvra;

namespace {

// Records the order and rectangles it is drawn with.
struct Drawn {
  std::string name;
  DrawContext ctx;
};
// Shared by the tests in this process. DrawOrder empties it first, so entries left by a test that
// calls RenderScene directly do not leak into a later comparison.
std::vector<Drawn> g_drawn;

class Marker : public Graphic {
 public:
  void Draw(Renderer& r, const DrawContext& ctx) override {
    g_drawn.push_back({node().name(), ctx});
    r.FillRect(ctx.rect, color());
  }
};

// Without an order the node keeps none of its own and takes its parent's, which is not the same as
// passing 0: under a parent of order 10 it draws at 10.
Node& Add(Node& parent, const std::string& name, std::optional<int> order = std::nullopt) {
  Node& n = parent.AddChild(name);
  n.SetSize({10, 10});
  n.AddComponent<Marker>();
  if (order) n.SetSortingOrder(order);
  return n;
}

std::vector<std::string> DrawOrder(Node& root) {
  g_drawn.clear();
  HeadlessRenderer r;
  RenderScene(root, r);
  std::vector<std::string> names;
  for (auto& d : g_drawn) names.push_back(d.name);
  return names;
}

struct RenderTest : ::testing::Test {
  test::TestEngine t;
};

TEST_F(RenderTest, SortingOrderFirstThenTreeOrderWithInheritance) {
  Node& root = t.Root();
  Node& back = Add(root, "Back");                // order 0
  Add(back, "BackChild");                         // inherits 0, after its parent
  Node& popup = Add(root, "Popup", 10);
  Add(popup, "PopupChild");                       // inherits 10
  Add(popup, "PopupLow", -5);                     // own order below everything
  Add(root, "Front");                             // order 0, after Back's subtree
  Node& mid = Add(root, "Mid", 5);
  Add(mid, "MidA");
  Add(mid, "MidB");
  EXPECT_EQ(DrawOrder(root), (std::vector<std::string>{"PopupLow", "Back", "BackChild", "Front", "Mid", "MidA",
                                                       "MidB", "Popup", "PopupChild"}));

  // Moving a sibling changes the order among equals only.
  mid.Child(1)->SetSiblingIndex(0);
  // Rendering starts at Mid, so the three nodes share order 5 and only tree order separates them.
  EXPECT_EQ(DrawOrder(mid), (std::vector<std::string>{"Mid", "MidB", "MidA"}));
}

TEST_F(RenderTest, SkipsInactiveSubtreesAndDisabledGraphics) {
  Node& root = t.Root();
  Node& hidden = Add(root, "Hidden");
  Add(hidden, "UnderHidden");
  hidden.SetActive(false);
  Node& off = Add(root, "Disabled");
  off.GetComponent<Marker>()->SetEnabled(false);
  Add(off, "UnderDisabled");  // a disabled graphic does not hide its children
  Node& dying = Add(root, "Dying");
  // No Step runs between this and the drawing, so a destroyed node has to be left out at once.
  dying.Destroy();
  EXPECT_EQ(DrawOrder(root), (std::vector<std::string>{"UnderDisabled"}));
}

TEST_F(RenderTest, DrawRectanglesMatchWorldRectanglesUnderScaledParents) {
  struct Case {
    const char* name;
    Vec2 parentPos, parentScale;
    float parentRotation;
    Vec2 childPos, childScale, childSize;
  };
  const Case cases[] = {
      {"plain", {100, 200}, {1, 1}, 0, {10, 20}, {1, 1}, {40, 30}},
      {"scaled parent", {360, 640}, {2, 3}, 0, {10, -20}, {1, 1}, {40, 30}},
      {"negative x scale", {360, 640}, {-1, 1}, 0, {50, 0}, {1, 1}, {40, 30}},
      {"world flipped on y", {0, 1280}, {80, -80}, 0, {2.5f, 4}, {0.01f, 0.01f}, {90, 90}},
      {"negative child scale", {100, 100}, {2, 2}, 0, {5, 5}, {-1.5f, 1}, {20, 10}},
      {"rotated parent", {300, 300}, {1, 1}, 90, {100, 0}, {1, 1}, {10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node& parent = t.Root().AddChild("P");
    parent.SetLocalPosition(c.parentPos);
    parent.SetLocalScale(c.parentScale);
    parent.SetRotation(c.parentRotation);
    Node& child = Add(parent, "C");
    child.SetLocalPosition(c.childPos);
    child.SetLocalScale(c.childScale);
    child.SetSize(c.childSize);
    Node& grandchild = Add(child, "G");
    grandchild.SetLocalPosition({3, -7});

    auto items = CollectDrawList(parent);
    // P carries no Marker, which leaves the child and the grandchild.
    ASSERT_EQ(items.size(), 2u);
    for (auto& item : items) {
      const Node& n = item.graphic->node();
      const Rect want = n.WorldRect();
      EXPECT_NEAR(item.ctx.rect.x, want.x, 1e-3);
      EXPECT_NEAR(item.ctx.rect.y, want.y, 1e-3);
      EXPECT_NEAR(item.ctx.rect.w, want.w, 1e-3);
      EXPECT_NEAR(item.ctx.rect.h, want.h, 1e-3);
      // A mirrored axis must still give a positive size: 90 units at 0.01 under a scale of -80 are
      // 72 high, not -72.
      EXPECT_GE(item.ctx.rect.w, 0);
      EXPECT_GE(item.ctx.rect.h, 0);
      EXPECT_NEAR(item.ctx.scale.x, n.WorldScale().x, 1e-5);
      EXPECT_NEAR(item.ctx.rotationDeg, n.WorldRotation(), 1e-5);
    }
    parent.Destroy();
    t.Step();
  }
}

TEST_F(RenderTest, HeadlessRendererCountsDrawsAndRaycastUsesWorldRect) {
  Node& root = t.Root();
  for (int i = 0; i < 3; ++i) Add(root, "M" + std::to_string(i)).SetLocalPosition({50.0f * i, 0});
  HeadlessRenderer r;
  r.BeginFrame(Color::Black());
  RenderScene(root, r);
  r.EndFrame();
  EXPECT_EQ(r.stats().frames, 1u);
  EXPECT_EQ(r.stats().drawCalls, 3u);
  EXPECT_EQ(r.stats().rects, 3u);

  Marker* m = root.Child(1)->GetComponent<Marker>();  // 10 x 10 around (50, 0)
  // The rectangle spans 45 to 55 in x and -5 to 5 in y, so (46, 4) is inside and x = 56 is one
  // unit out.
  EXPECT_TRUE(m->RaycastHit({46, 4}));
  EXPECT_FALSE(m->RaycastHit({56, 0}));
}

TEST_F(RenderTest, ColourChangeAsksForARedraw) {
  Node& n = Add(t.Root(), "N");
  int renders = 0;
  t.engine.render = [&] { ++renders; };
  t.Frames(2);
  // The first two frames absorb the draw that the new node itself causes.
  const int settled = renders;
  t.Frames(2);
  EXPECT_EQ(renders, settled);  // nothing changed, nothing drawn
  n.GetComponent<Marker>()->SetColor({1, 2, 3, 255});
  t.Frames(2);
  // Two frames ran but one change was made, so one render is expected.
  EXPECT_EQ(renders, settled + 1);
}

}  // namespace
