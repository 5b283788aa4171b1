// The theme builders make working widgets with the names other screens look up.
#include <gtest/gtest.h>

#include "engine/core/Input.h"
#include "engine/gfx/Sprites.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "support/TestEngine.h"
#include "common/Theme.h"

namespace KelvraMatch {
namespace {

using kelvra::Node;
using kelvra::Vec2;

// Child rectangles are given relative to the window at (60, 200). Taps and typing go through the
// input queue instead of calling the widgets, so hit testing, focus and click handling all have to
// work for the later expectations to hold.
TEST(ThemeTest, BuildersMakeWorkingWidgetsAtTheirRectangles) {
  kelvra::test::TestEngine t;
  Node& window = Theme::Panel(t.Root(), "Window", {60, 200, 600, 800});
  EXPECT_FLOAT_EQ(window.WorldRect().x, 60);
  EXPECT_FLOAT_EQ(window.WorldRect().y, 200);
  EXPECT_TRUE(window.GetComponent<kelvra::Image>()->raycastTarget) << "panels take touches";
  EXPECT_TRUE(kelvra::Sprites::Has(window.GetComponent<kelvra::Image>()->sprite()));

  kelvra::Button& ok = Theme::Button(window, "Ok", "OK", {100, 600, 400, 120});
  // The window's x of 60 plus the button's own 100 gives 160.
  EXPECT_FLOAT_EQ(ok.node().WorldRect().x, 160) << "rectangles are measured from the parent's top-left";
  EXPECT_EQ(window.Get("Ok/Text").GetComponent<kelvra::Text>()->text(), "OK");
  kelvra::InputField& pass = Theme::InputField(window, "Password", "Password", {50, 300, 500, 90}, true);
  // The last argument is the starting state: with true the checkmark is already active before any
  // tap.
  kelvra::Toggle& remember = Theme::Toggle(window, "Remember", "Remember me", {50, 420, 500, 64}, true);
  EXPECT_TRUE(window.Get("Remember/Background/Checkmark").activeSelf());

  int clicks = 0;
  ok.onClick.ConnectForever([&] { ++clicks; });
  // Both pointer events are only queued here, so frames must run before a caller can check the
  // result.
  auto tap = [&](Node& n) {
    const Vec2 p = n.WorldRect().Center();
    kelvra::Input::PushPointerDown(p);
    kelvra::Input::PushPointerUp(p);
    t.Frames(2);
  };
  tap(ok.node());
  EXPECT_EQ(clicks, 1);
  tap(pass.node());
  EXPECT_TRUE(pass.isFocused());
  // Typed text carries no target, so the field must have been focused by the tap before this.
  kelvra::Input::PushText("abc");
  t.Step();
  EXPECT_EQ(pass.CurrentText(), "***");
  tap(remember.node());
  EXPECT_FALSE(remember.isOn());
  EXPECT_FALSE(window.Get("Remember/Background/Checkmark").activeSelf());
}

TEST(ThemeTest, DimCoversTheCanvasWhereverItsParentSits) {
  kelvra::test::TestEngine t;
  // The offset and the small size matter: a dim that merely filled its parent would report x 100
  // and width 400 instead of 0 and 720.
  Node& window = Theme::Panel(t.Root(), "Window", {100, 300, 400, 400});
  kelvra::Image& dim = Theme::Dim(window);
  const kelvra::Rect r = dim.node().WorldRect();
  EXPECT_FLOAT_EQ(r.x, 0);
  EXPECT_FLOAT_EQ(r.y, 0);
  EXPECT_FLOAT_EQ(r.w, 720);
  EXPECT_FLOAT_EQ(r.h, 1280);
  // (5, 5) lies outside the window, so the dim itself has to take the touch there.
  EXPECT_EQ(kelvra::EventSystem::TopHitAt({5, 5}), &dim.node());
}

}  // namespace
}  // namespace KelvraMatch
