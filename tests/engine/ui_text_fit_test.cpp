// Labels fit their boxes: a text that fits keeps its style; a long one wraps between words when
// the box has room for more lines, else shrinks; words are never broken; the script check names
// what still sticks out.
#include <gtest/gtest.h>

#include "engine/gfx/Fonts.h"
#include "engine/gfx/SdlRenderer.h"
#include "engine/ui/Text.h"
#include "support/TestEngine.h"

namespace kelvra {
namespace {

TextStyle Style(int px, bool wrap = false) {
  TextStyle s;
  s.sizePx = px;
  s.wrap = wrap;
  return s;
}

TEST(TextFit, WrapsOrShrinksLongTextsAndLeavesFittingOnesAlone) {
  if (!Fonts::Make().Available()) GTEST_SKIP() << "no fonts";
  struct Case {
    const char* name;
    const char* text;
    TextStyle style;
    Vec2 box;
    bool sameSize;   // drawn at the style's own size
    bool wrapped;    // drawn on more than one line
  };
  const Case cases[] = {
      {"fits as it is", "Sign in", Style(40), {400, 60}, true, false},
      {"one line box: shrinks", "Password must contain at least 5 char", Style(36), {420, 44}, false, false},
      {"two line box: wraps at full size", "You will need your password to sign in again.", Style(36), {500, 130},
       true, true},
      {"wrapping style, too many lines: shrinks", "Reach 1150 points in eleven moves to pass this level",
       Style(36, true), {300, 90}, false, true},
      {"a long word shrinks rather than breaks", "galleryplayer@gmail.com", Style(36, true), {300, 100}, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TextStyle fitted = FitTextStyle(c.text, c.style, c.box);
    EXPECT_EQ(fitted.sizePx == c.style.sizePx, c.sameSize) << "drawn at " << fitted.sizePx << " px";
    const Vec2 size = MeasureTextBlock(c.text, fitted, c.box.x);
    EXPECT_LE(size.x, c.box.x + 0.5f);
    EXPECT_EQ(size.y > LineHeightPx(Fonts::Instance().Get(fitted.sizePx, false), fitted.sizePx) * 1.5f, c.wrapped);
    EXPECT_EQ(TextOverflow(c.text, fitted, c.box), "");
  }
}

TEST(TextFit, OverflowNamesWhatSticksOutWhenEvenTheSmallestSizeIsTooBig) {
  if (!Fonts::Make().Available()) GTEST_SKIP() << "no fonts";
  test::TestEngine te;
  Text& label = te.Root().AddChild("Label").AddComponent<Text>("Supercalifragilisticexpialidocious", Style(40));
  const Vec2 box{120, 40};
  EXPECT_EQ(label.FittedStyle(box).sizePx, 20) << "shrinks down to half its size";
  EXPECT_NE(label.Overflow(box), "");
  EXPECT_EQ(label.Overflow({900, 60}), "");
  EXPECT_NE(TextOverflow("too wide", Style(40), {40, 60}).find("in a box of 40 x 60"), std::string::npos);
}

// A short button label that would take two lines makes a block taller than its box, which sticks
// out above and below it (over the button's border): the check names it, and the fitting puts
// the label on one line instead. A single line keeps its small allowance.
TEST(TextFit, ABlockOfLinesTallerThanItsBoxIsCaughtAndFittedOntoOneLine) {
  if (!Fonts::Make().Available()) GTEST_SKIP() << "no fonts";
  TextStyle label = Style(40);
  label.bold = true;
  const Vec2 button{156, 86};  // the "Log out" button's label box
  TextStyle wrapped = label;
  wrapped.wrap = true;
  ASSERT_GT(MeasureTextBlock("Log out", wrapped, button.x).y, button.y) << "two lines at full size";
  EXPECT_NE(TextOverflow("Log out", wrapped, button), "");
  const TextStyle fitted = FitTextStyle("Log out", label, button);
  const float line = LineHeightPx(Fonts::Instance().Get(fitted.sizePx, true), fitted.sizePx);
  EXPECT_LE(MeasureTextBlock("Log out", fitted, button.x).y, line * 1.5f) << "one line";
  EXPECT_EQ(TextOverflow("Log out", fitted, button), "");
  EXPECT_EQ(TextOverflow("Sign in", Style(36), {300, 40}), "") << "one line a little taller than its box";
}

}  // namespace
}  // namespace kelvra

namespace kelvra {
namespace {

// Layout is in canvas pixels and the glyphs are rasterised at the window's scale: a fitted label
// stays inside its box at small, phone-like and large window sizes.
TEST(TextFit, FittedLabelsStayInsideTheirBoxAtEveryWindowSize) {
  if (!Fonts::Make().Available()) GTEST_SKIP() << "no fonts";
  const char* texts[] = {"Password must contain at least 5 char", "Create account", "Level 1 complete",
                         "You will need your password to sign in again."};
  const Rect box{110, 200, 500, 100};
  for (const Vec2 size : {Vec2{270, 480}, Vec2{450, 800}, Vec2{1080, 1920}, Vec2{1600, 1200}}) {
    auto r = SdlRenderer::CreateOffscreen(static_cast<int>(size.x), static_cast<int>(size.y));
    ASSERT_TRUE(r->ok());
    for (const char* text : texts) {
      SCOPED_TRACE(std::string(text) + " at " + std::to_string(static_cast<int>(size.x)) + "x" +
                   std::to_string(static_cast<int>(size.y)));
      TextStyle style = FitTextStyle(text, Style(44), {box.w, box.h});
      style.color = Color::White();
      r->BeginFrame(Color::Black());
      r->DrawText(text, box, style);
      r->EndFrame();
      std::vector<std::uint8_t> px;
      int w = 0, h = 0;
      ASSERT_TRUE(r->ReadPixels(px, w, h));
      // The lit pixels, back in canvas pixels, lie inside the box (an output pixel of slack).
      const Vec2 lo = r->WindowToCanvas({0, 0}), hi = r->WindowToCanvas({static_cast<float>(w), static_cast<float>(h)});
      const float perPx = (hi.x - lo.x) / w;
      int lit = 0;
      float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
          if (px[i] < 40) continue;
          ++lit;
          const Vec2 c = r->WindowToCanvas({x + 0.5f, y + 0.5f});
          minX = std::min(minX, c.x), maxX = std::max(maxX, c.x), minY = std::min(minY, c.y), maxY = std::max(maxY, c.y);
        }
      ASSERT_GT(lit, 0);
      EXPECT_GE(minX, box.x - perPx);
      EXPECT_LE(maxX, box.x + box.w + perPx);
      EXPECT_GE(minY, box.y - perPx);
      EXPECT_LE(maxY, box.y + box.h + perPx);
    }
  }
}

}  // namespace
}  // namespace kelvra
