// Calm frames redraw only the part of the picture that changed: the result must be the same as
// drawing everything, and anything the region cannot vouch for redraws the whole frame.
#include <gtest/gtest.h>

#include "engine/gfx/DirtyRegion.h"
#include "engine/gfx/SdlRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/ParticleBurst.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/Text.h"
#include "support/TestEngine.h"

namespace kelvra {
namespace {

class PartialRedrawTest : public ::testing::Test {
 protected:
  test::TestEngine te;
  std::unique_ptr<SdlRenderer> r = SdlRenderer::CreateOffscreen(360, 640);
  std::vector<DrawItem> items;
  std::vector<DrawSignature> before, now;

  void SetUp() override {
    ASSERT_TRUE(r->ok());
    Renderer::SetCurrent(r.get());
    ParticleBurst::EnsureSprite();
  }
  void TearDown() override { Renderer::SetCurrent(nullptr); }

  Node& Piece(const std::string& name, Vec2 at) {
    Node& n = te.Root().AddChild(name);
    n.SetLocalPosition(at);
    n.SetSize({60, 60});
    n.AddComponent<Image>("ui/particle").SetColor(Color{200, 80, 60, 255});
    return n;
  }
  // Draws a frame (the region, or all of it) and returns its pixels. A region redraws only the
  // items that reach into it, as the game's loop does.
  std::vector<std::uint8_t> Frame(const Rect* region) {
    CollectDrawList(te.Root(), items);
    std::vector<DrawSignature> signatures;
    SignDrawList(items, signatures);
    r->SetPartialRedraw(region);
    r->BeginFrame(Color{20, 20, 40, 255});
    DrawItems(*r, items, signatures, region);
    r->EndFrame();
    std::vector<std::uint8_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(r->ReadPixels(px, w, h));
    return px;
  }
  // The same with several parts, each cleared and redrawn in turn, as the game's loop does.
  std::vector<std::uint8_t> Frame(const std::vector<Rect>& parts) {
    CollectDrawList(te.Root(), items);
    std::vector<DrawSignature> signatures;
    SignDrawList(items, signatures);
    EXPECT_TRUE(r->SetPartialRedraw(&parts.front()));
    r->BeginFrame(Color{20, 20, 40, 255});
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) {
        EXPECT_TRUE(r->BeginPart(parts[i], Color{20, 20, 40, 255}));
      }
      DrawItems(*r, items, signatures, &parts[i]);
    }
    r->EndFrame();
    std::vector<std::uint8_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(r->ReadPixels(px, w, h));
    return px;
  }
  void Sign(std::vector<DrawSignature>& out) {
    CollectDrawList(te.Root(), items);
    SignDrawList(items, out);
  }
};

TEST_F(PartialRedrawTest, RedrawingTheChangedPartLooksLikeDrawingEverything) {
  Node& back = te.Root().AddChild("Back");
  back.SetLocalPosition({360, 640});
  back.SetSize({720, 1280});
  back.AddComponent<Image>().SetColor(Color{40, 30, 80, 255});
  Node& a = Piece("A", {200, 300});
  Node& b = Piece("B", {500, 900});
  Node& label = te.Root().AddChild("Label");
  label.SetLocalPosition({360, 100});
  label.SetSize({600, 80});
  auto& text = label.AddComponent<Text>("Score 10");
  // A clipped list far from what changes, whose item reaches below it into the changed part:
  // the clip must still hold there.
  Node& view = te.Root().AddChild("View");
  view.SetLocalPosition({200, 150});
  view.SetSize({200, 100});
  view.AddComponent<RectClip>();
  Node& item = view.AddChild("Item");
  item.SetSize({120, 400});
  item.SetLocalPosition({0, 150});
  item.AddComponent<Image>().SetColor(Color{250, 250, 0, 255});
  view.AddChild("ClipEnd").AddComponent<RectClipEnd>();
  Frame(nullptr);
  Frame(nullptr);  // the kept picture exists from the first call and holds this frame
  Sign(before);

  a.SetLocalScale(1.3f);  // a hint's pulse
  b.GetComponent<Image>()->SetColor(Color{60, 200, 90, 255});
  Sign(now);
  const auto region = ChangedRegion(before, now);
  ASSERT_TRUE(region);
  EXPECT_GT(region->w, 0);
  EXPECT_LT(region->w * region->h, 720.0f * 1280.0f) << "less than the whole canvas";
  EXPECT_TRUE(r->SetPartialRedraw(&*region)) << "a kept picture to redraw into";
  const auto partial = Frame(&*region);
  const auto whole = Frame(nullptr);
  EXPECT_TRUE(partial == whole) << "the partial frame differs from a whole one";

  // Two changes far apart are two small parts, not the rectangle between them, and redrawing
  // them gives the whole frame again.
  before = now;
  a.SetLocalScale(1.0f);
  b.GetComponent<Image>()->SetColor(Color{200, 80, 60, 255});
  Sign(now);
  const auto parts = ChangedRegions(before, now);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 2u);
  const Rect all = *ChangedRegion(before, now);
  EXPECT_LT((*parts)[0].w * (*parts)[0].h + (*parts)[1].w * (*parts)[1].h, all.w * all.h / 2);
  const auto inParts = Frame(*parts);
  EXPECT_TRUE(inParts == Frame(nullptr)) << "the frame redrawn in two parts differs from a whole one";
  // At most the parts asked for: the nearest merge.
  ASSERT_TRUE(ChangedRegions(before, now, 1));
  EXPECT_EQ(ChangedRegions(before, now, 1)->size(), 1u);

  // A text whose words change is a change of its content, not only of its place.
  before = now;
  text.SetText("Score 20");
  Sign(now);
  ASSERT_TRUE(ChangedRegion(before, now));
  EXPECT_GT(ChangedRegion(before, now)->w, 0);
  // Nothing changed: an empty region.
  before = now;
  Sign(now);
  ASSERT_TRUE(ChangedRegion(before, now));
  EXPECT_LE(ChangedRegion(before, now)->w, 0);
  // A node shown or hidden does not line up with the last frame: everything is drawn.
  before = now;
  b.SetActive(false);
  Sign(now);
  EXPECT_FALSE(ChangedRegion(before, now));
}

// A platform that shows small pieces above the window (a page) gets a small change as a piece
// with the frame's own pixels there, the window's picture left as it was; a frame drawn whole
// takes the pieces away again.
TEST_F(PartialRedrawTest, ASmallChangeIsShownAsAPieceAndAWholeFrameDropsThePieces) {
  Node& back = te.Root().AddChild("Back");
  back.SetLocalPosition({360, 640});
  back.SetSize({720, 1280});
  back.AddComponent<Image>().SetColor(Color{40, 30, 80, 255});
  Node& a = Piece("A", {200, 300});
  struct Shown {
    int slot;
    SdlRenderer::PixelRect piece, part;
    std::vector<std::uint8_t> rgba;
  };
  std::vector<Shown> shown;
  int clears = 0;
  r->SetPartShower({[&](int slot, const SdlRenderer::PixelRect& piece, const SdlRenderer::PixelRect& part,
                        const std::uint8_t* rgba) {
                      shown.push_back({slot, piece, part, {rgba, rgba + part.w * part.h * 4}});
                    },
                    [&] { ++clears; }});
  Frame(nullptr);
  const auto old = Frame(nullptr);
  Sign(before);
  a.SetLocalScale(1.3f);
  Sign(now);
  const auto region = ChangedRegion(before, now);
  ASSERT_TRUE(region);
  const auto window = Frame(&*region);
  EXPECT_TRUE(window == old) << "the window's own picture is left as it was";
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(r->shownPieces(), 1u);
  const auto whole = Frame(nullptr);  // what the frame looks like: the piece must show the same
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(r->shownPieces(), 0u);
  const Shown& s = shown[0];
  EXPECT_EQ(s.slot, 0);
  const Rect out = *region;
  EXPECT_LE(s.part.x, out.x * 0.5f);  // the piece holds the change (the output is half the canvas)
  EXPECT_GE(s.part.x + s.part.w, (out.x + out.w) * 0.5f);
  int differ = 0;
  for (int y = 0; y < s.part.h; ++y)
    for (int x = 0; x < s.part.w * 4; ++x)
      differ += s.rgba[static_cast<std::size_t>(y * s.part.w * 4 + x)] !=
                whole[static_cast<std::size_t>((s.part.y + y) * 360 * 4 + s.part.x * 4 + x)];
  EXPECT_EQ(differ, 0) << "the piece shows the frame's pixels";
}

}  // namespace
}  // namespace kelvra
