#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/gfx/Fonts.h"
#include "engine/gfx/HeadlessRenderer.h"
#include "engine/gfx/PixelCanvas.h"
#include "engine/gfx/Png.h"
#include "engine/gfx/SdlRenderer.h"
#include "engine/gfx/Sprites.h"
#include "support/TestEngine.h"

using namespace kelvra;

namespace {

constexpr float kPi = 3.14159265f;
const Color kWhite = Color::White();

// Sum of alpha over the canvas, in pixels of full coverage.
float CoveredArea(const PixelCanvas& c) {
  // A half covered edge pixel adds about 0.5, so the sum comes close to the true area of a shape
  // painted once in opaque white on a clear canvas.
  float sum = 0;
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) sum += c.GetPixel(x, y).a / 255.0f;
  return sum;
}

TEST(PixelCanvas, FractionalRectEdgesGetPartialCoverage) {
  PixelCanvas c(5, 1);
  c.FillRect({1.5f, 0, 2, 1}, kWhite);
  // The rectangle spans x = 1.5 to 3.5, so pixels 1 and 3 are half covered (127.5, hence the
  // tolerance of 1) and pixel 2 is full.
  const int want[5] = {0, 128, 255, 128, 0};
  for (int x = 0; x < 5; ++x) EXPECT_NEAR(c.GetPixel(x, 0).a, want[x], 1) << "x=" << x;
}

TEST(PixelCanvas, AntiAliasedShapesCoverTheirArea) {
  struct Case {
    const char* name;
    std::function<void(PixelCanvas&)> draw;
    float area;
  };
  // Areas come from geometry. The rounded corners lose four 8 x 8 squares less a circle of radius
  // 8: 1200 - 54.9 = 1145.1. The thick line has round ends, two half discs of radius 3. The ring
  // is 4 wide around radius 20, so it runs from 18 to 22. Each shape must lie wholly inside the 64
  // x 64 canvas, or clipping would shrink its area.
  const Case cases[] = {
      {"circle", [](PixelCanvas& c) { c.FillCircle({32, 32}, 20, kWhite); }, kPi * 400},
      {"ellipse", [](PixelCanvas& c) { c.FillEllipse({32, 32}, {25, 12}, kWhite); }, kPi * 25 * 12},
      {"round rect", [](PixelCanvas& c) { c.FillRoundRect({8, 10, 40, 30}, 8, kWhite); },
       40 * 30 - (4 - kPi) * 64},
      {"diamond polygon", [](PixelCanvas& c) { c.FillPolygon({{32, 8}, {56, 32}, {32, 56}, {8, 32}}, kWhite); },
       2 * 24 * 24},
      {"thick line", [](PixelCanvas& c) { c.DrawLine({10, 20}, {50, 20}, 6, kWhite); }, 40 * 6 + kPi * 9},
      {"ring", [](PixelCanvas& c) { c.StrokeCircle({32, 32}, 20, 4, kWhite); }, kPi * (22 * 22 - 18 * 18)},
      {"gradient", [](PixelCanvas& c) { c.FillRoundRectGradient({4, 4, 50, 50}, 0, kWhite, kWhite); }, 2500},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PixelCanvas c(64, 64);
    k.draw(c);
    EXPECT_NEAR(CoveredArea(c), k.area, k.area * 0.01f);
  }
}

TEST(PixelCanvas, EdgesAreSoftAndInsideIsSolid) {
  PixelCanvas c(64, 64);
  c.FillCircle({32, 32}, 20, kWhite);
  EXPECT_EQ(c.GetPixel(32, 32).a, 255);
  EXPECT_EQ(c.GetPixel(2, 2).a, 0);
  int partial = 0;
  // This row passes almost through the centre, so the circle's edge crosses it near x = 12 and x =
  // 52. A hard edge would give no partial pixel, and a wider ramp more than two.
  for (int x = 0; x < 64; ++x) {
    const int a = c.GetPixel(x, 32).a;
    partial += a > 0 && a < 255;
  }
  EXPECT_EQ(partial, 2);  // exactly one soft pixel at each side of the row
}

TEST(PixelCanvas, BlendsOverWhatIsThere) {
  struct Case {
    const char* name;
    Color below, paint;
    float coverage;
    Color want;
  };
  // Alpha 128 is 128 / 255 = 0.502, so red over opaque blue gives red 128 and blue 127. Over a
  // fully transparent pixel the paint keeps its red of 255 and only the alpha is 128: colours are
  // stored without being multiplied by alpha.
  const Case cases[] = {
      {"opaque over anything", {0, 0, 255, 255}, {255, 0, 0, 255}, 1, {255, 0, 0, 255}},
      {"half over opaque", {0, 0, 255, 255}, {255, 0, 0, 128}, 1, {128, 0, 127, 255}},
      {"coverage halves", {0, 0, 255, 255}, {255, 0, 0, 255}, 0.5f, {128, 0, 128, 255}},
      {"over transparent keeps colour", {0, 0, 0, 0}, {255, 0, 0, 128}, 1, {255, 0, 0, 128}},
      {"zero coverage", {1, 2, 3, 4}, {255, 255, 255, 255}, 0, {1, 2, 3, 4}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PixelCanvas c(1, 1);
    c.SetPixel(0, 0, k.below);
    c.BlendPixel(0, 0, k.paint, k.coverage);
    const Color got = c.GetPixel(0, 0);
    EXPECT_NEAR(got.r, k.want.r, 1);
    EXPECT_NEAR(got.g, k.want.g, 1);
    EXPECT_NEAR(got.b, k.want.b, 1);
    EXPECT_NEAR(got.a, k.want.a, 1);
  }
}

TEST(PixelCanvas, FilledInteriorsBlendLikeSinglePixels) {
  const Color paint{0, 255, 0, 128};
  for (Color below : {Color{0, 0, 255, 255}, Color{255, 0, 0, 128}, Color::Clear()}) {
    SCOPED_TRACE(testing::Message() << int(below.r) << "," << int(below.g) << "," << int(below.b) << "," << int(below.a));
    PixelCanvas shape(16, 16), pixel(1, 1);
    shape.Clear(below);
    shape.FillRoundRect({0, 0, 16, 16}, 4, paint);
    pixel.Clear(below);
    pixel.BlendPixel(0, 0, paint);
    // Pixel (8, 8) is well away from the edges and the corners of radius 4, so the shape covers it
    // fully and it must match one BlendPixel with no coverage given. The three backgrounds are
    // opaque, half transparent and clear.
    const Color a = shape.GetPixel(8, 8), b = pixel.GetPixel(0, 0);
    EXPECT_NEAR(a.r, b.r, 1);
    EXPECT_NEAR(a.g, b.g, 1);
    EXPECT_NEAR(a.b, b.b, 1);
    EXPECT_NEAR(a.a, b.a, 1);
  }
}

// The one-pass shadow looks like the stack of grown rectangles it stands for, over a clear canvas
// and over paint, inside, along the soft edge and in the corners.
TEST(PixelCanvas, ShadowInOnePassMatchesTheStackOfGrownRectangles) {
  struct Case {
    Rect body;
    float radius;
    int layers;
    unsigned char alpha;
    Color below;
  } cases[] = {
      {{20, 16, 80, 50}, 12, 14, 8, Color::Clear()},
      {{20.5f, 16.25f, 70, 40}, 30, 9, 20, Color{200, 120, 40, 255}},
      {{30, 30, 40, 40}, 0, 1, 90, Color{10, 200, 90, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.layers << " layers, radius " << c.radius);
    PixelCanvas stacked(120, 100), once(120, 100);
    stacked.Clear(c.below);
    once.Clear(c.below);
    // The layer grown by i reaches i pixels out on every side, so a pixel inside the body gets all
    // layers and one further out gets fewer. With 14 layers of alpha 8 over a clear canvas, the
    // inside ends at an opacity of 1 - (1 - 8/255)^14 = 0.36, an alpha near 92.
    for (int i = c.layers; i >= 1; --i) {
      const float g = static_cast<float>(i);
      stacked.FillRoundRect({c.body.x - g, c.body.y - g, c.body.w + 2 * g, c.body.h + 2 * g}, c.radius + g,
                            Color{0, 0, 0, c.alpha});
    }
    once.FillRoundRectShadow(c.body, c.radius, c.layers, Color{0, 0, 0, c.alpha});
    int worst = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 120; ++x) {
        const Color a = stacked.GetPixel(x, y), b = once.GetPixel(x, y);
        for (int d : {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a}) worst = std::max(worst, std::abs(d));
      }
    // The stack rounds to whole bytes after each layer, and those errors add up, so a small
    // difference is allowed.
    EXPECT_LE(worst, 4);
  }
}

// An outline skips the inside of its shape: it leaves exactly the pixels a look at every pixel
// of its box would, for thin and thick lines, round and square corners, odd positions.
TEST(PixelCanvas, OutlineTouchesOnlyItsBand) {
  struct Case {
    Rect r;
    float radius, width;
  } cases[] = {{{10, 10, 90, 60}, 20, 2}, {{10.3f, 12.7f, 80, 41}, 40, 6}, {{5, 5, 60, 70}, 0, 3},
               {{20, 20, 12, 50}, 9, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.radius << " / " << c.width);
    PixelCanvas fast(120, 100), slow(120, 100);
    fast.StrokeRoundRect(c.r, c.radius, c.width, Color{30, 60, 90, 200});
    const float hw = c.width * 0.5f;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 120; ++x) {
        // The rounded rectangle's distance, as the canvas measures it.
        const float hx = c.r.w * 0.5f, hy = c.r.h * 0.5f, rr = std::clamp(c.radius, 0.0f, std::min(hx, hy));
        // Offsets from the rectangle shrunk by the corner radius. For the first case, pixel (10,
        // 40) has its centre 44.5 left of the middle, so qx = 44.5 - (45 - 20) = 19.5 and qy = 0.5
        // - (30 - 20) = -9.5.
        const float qx = std::fabs(x + 0.5f - (c.r.x + hx)) - (hx - rr), qy = std::fabs(y + 0.5f - (c.r.y + hy)) - (hy - rr);
        // Negative inside, positive outside. The first term measures round a corner, and the
        // second counts only when both offsets are negative. The example gives 19.5 + 0 - 20 =
        // -0.5, half a pixel inside the outline.
        const float d = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - rr;
        // Distance to the edge of the line itself, which reaches hw to both sides of the outline.
        // At d = -0.5 and hw = 1 this is -0.5, full coverage. One pixel further in, it is 0.5 and
        // nothing is drawn, so this line fills exactly columns 9 and 10.
        const float band = std::fabs(d) - hw;
        if (band < 0.5f) slow.BlendPixel(x, y, Color{30, 60, 90, 200}, std::clamp(0.5f - band, 0.0f, 1.0f));
      }
    // Compared byte for byte, so the formula above has to follow the canvas's own. Even a change
    // in rounding on one side can break this.
    EXPECT_EQ(fast.pixels(), slow.pixels());
  }
}

// y grows downwards, so straight up is -10. A star with 5 tips has 10 points, outer and inner in
// turn, which puts star[1] on the inner radius of 4.
TEST(PixelCanvas, ShapeHelpersStartStraightUp) {
  const auto tri = PixelCanvas::RegularPolygon({0, 0}, 10, 3);
  ASSERT_EQ(tri.size(), 3u);
  EXPECT_NEAR(tri[0].x, 0, 1e-4);
  EXPECT_NEAR(tri[0].y, -10, 1e-4);
  const auto star = PixelCanvas::Star({0, 0}, 10, 4, 5);
  ASSERT_EQ(star.size(), 10u);
  EXPECT_NEAR(star[0].y, -10, 1e-4);
  EXPECT_NEAR(Vec2::Distance(star[1], {0, 0}), 4, 1e-4);
}

// ---- PNG

std::uint32_t U32(const std::uint8_t* p) {
  // Big-endian, as PNG stores its numbers. The casts come before the shifts because a byte is
  // promoted to int, where a shift by 24 could overflow the sign bit. Four bytes must be readable
  // at p.
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Checks the structure and returns the pixels (RGBA) that the file decodes to.
std::vector<std::uint8_t> DecodeOurPng(const std::vector<std::uint8_t>& png, int& w, int& h) {
  const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // EXPECT and not ASSERT in this function: a fatal check returns without a value, which does not
  // compile in a function that returns a vector.
  EXPECT_TRUE(png.size() > 8 && std::equal(sig, sig + 8, png.begin()));
  std::vector<std::string> types;
  std::vector<std::uint8_t> idat;
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, so it takes 12
  // bytes plus its data. Fewer than 12 bytes left ends the walk.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t len = U32(&png[at]);
    const std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
    types.push_back(type);
    // The checksum covers the type and the data but not the length, hence 4 + len from the type
    // onwards.
    EXPECT_EQ(crc32(0, &png[at + 4], 4 + len), U32(&png[at + 8 + len])) << type;
    if (type == "IHDR") {
      w = static_cast<int>(U32(&png[at + 8]));
      h = static_cast<int>(U32(&png[at + 12]));
      EXPECT_EQ(png[at + 16], 8);  // bit depth
      EXPECT_EQ(png[at + 17], 6);  // RGBA
    }
    if (type == "IDAT") idat.insert(idat.end(), &png[at + 8], &png[at + 8 + len]);
    at += 12 + len;
  }
  EXPECT_EQ(types.front(), "IHDR");
  EXPECT_EQ(types.back(), "IEND");
  // Each row is one filter byte followed by 4 bytes per pixel, so the 7 x 3 picture takes 29 * 3 =
  // 87 bytes. w and h must have come from IHDR by now.
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(w * 4 + 1) * h);
  uLongf rawLen = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &rawLen, idat.data(), idat.size()), Z_OK);
  std::vector<std::uint8_t> out;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = &raw[y * (w * 4 + 1)];
    EXPECT_EQ(row[0], 1);  // Sub filter
    // Sub stores each byte as its difference from the same channel one pixel to the left, modulo
    // 256. Blue runs 250, 249, and so on, so it is stored as 250, 255: 250 + 255 = 505, which
    // wraps to 249. The first pixel of a row adds 0, otherwise it would pick up the end of the row
    // before.
    for (int i = 0; i < w * 4; ++i)
      out.push_back(static_cast<std::uint8_t>(row[1 + i] + (i >= 4 ? out[out.size() - 4] : 0)));
  }
  return out;
}

TEST(Png, EncodesAValidFileThatDecodesToThePixels) {
  PixelCanvas c(7, 3);
  // Each channel follows its own formula and stays below 256 (at most 222, 182, 250 and 120), so
  // swapped channels, rows or columns would show.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) c.SetPixel(x, y, {std::uint8_t(x * 37), std::uint8_t(y * 91), std::uint8_t(250 - x), std::uint8_t(x * y * 10)});
  const auto path = (std::filesystem::temp_directory_path() / "kelvra_png_test.png").string();
  ASSERT_TRUE(WritePng(path, c.width(), c.height(), c.pixels().data()));
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  std::remove(path.c_str());
  int w = 0, h = 0;
  EXPECT_EQ(DecodeOurPng(file, w, h), c.pixels());
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 3);
  // An empty picture encodes to no bytes, and a path that cannot be opened makes WritePng return
  // false.
  EXPECT_TRUE(EncodePng(0, 5, c.pixels().data()).empty());
  EXPECT_FALSE(WritePng("/nonexistent-folder/x.png", 7, 3, c.pixels().data()));
}

// ---- Sprites

TEST(Sprites, TexturesAreMadeLazilyPerRenderer) {
  test::TestEngine t;
  Sprites::Clear();
  PixelCanvas canvas(8, 4);
  canvas.Clear(kWhite);
  Sprites::Register("dot", canvas);
  // Registering keeps only the pixels, so the size is known already. The texture is made by the
  // first Get that finds a current renderer, and 0 stands for no texture.
  EXPECT_EQ(Sprites::Get("dot"), 0);  // no renderer yet
  EXPECT_EQ(Sprites::Size("dot"), Vec2(8, 4));

  HeadlessRenderer first;
  Renderer::SetCurrent(&first);
  const TextureId a = Sprites::Get("dot");
  EXPECT_NE(a, 0);
  EXPECT_EQ(Sprites::Get("dot"), a);
  EXPECT_EQ(first.TextureSize(a), Vec2(8, 4));
  {
    HeadlessRenderer second(HeadlessRenderer::Mode::Pixels);
    Renderer::SetCurrent(&second);
    // The same sprite gets a texture in this renderer too. The ids a and b are not compared, since
    // each belongs to its own renderer.
    const TextureId b = Sprites::Get("dot");
    EXPECT_NE(b, 0);
    EXPECT_EQ(second.TextureSize(b), Vec2(8, 4));
  }
  EXPECT_EQ(Renderer::Current(), nullptr);  // a dying renderer lets go of being current

  EXPECT_EQ(Sprites::Get("missing"), 0);
  EXPECT_EQ(Sprites::Get("missing"), 0);
  int lines = 0;
  for (auto& l : t.log.Lines()) lines += l.find("missing") != std::string::npos;
  EXPECT_EQ(lines, 1);  // reported once
  Sprites::Clear();
}

// A picture registered to be drawn when needed: a counting renderer gets its size without it being
// drawn; a renderer that shows pixels, or a read of the canvas, draws it once.
TEST(Sprites, DrawnPicturesAreDrawnOnlyWhenTheirPixelsAreNeeded) {
  test::TestEngine t;
  Sprites::Clear();
  int draws = 0;
  Sprites::RegisterDrawn("picture", 6, 3, [&draws] {
    ++draws;
    PixelCanvas c(6, 3);
    c.Clear(kWhite);
    return c;
  });
  EXPECT_EQ(Sprites::Size("picture"), Vec2(6, 3));
  {
    HeadlessRenderer counting;
    Renderer::SetCurrent(&counting);
    const TextureId id = Sprites::Get("picture");
    ASSERT_NE(id, 0);
    EXPECT_EQ(counting.TextureSize(id), Vec2(6, 3));
    EXPECT_EQ(draws, 0);
  }
  {
    HeadlessRenderer pixels(HeadlessRenderer::Mode::Pixels);
    Renderer::SetCurrent(&pixels);
    EXPECT_NE(Sprites::Get("picture"), 0);
    EXPECT_EQ(draws, 1);
  }
  const PixelCanvas* canvas = Sprites::Canvas("picture");
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->GetPixel(5, 2), kWhite);
  EXPECT_EQ(draws, 1);
  Sprites::Clear();
}

// ---- SDL back end on a memory surface

Color PixelAt(const std::vector<std::uint8_t>& rgba, int w, int x, int y) {
  // Rows are packed without padding, 4 bytes per pixel. x and y must lie inside the picture, as
  // nothing checks them here.
  const std::uint8_t* p = &rgba[(y * w + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// A window longer than 16:9 gets a taller canvas (a phone's whole screen), up to 21:9; a wider
// one keeps 1280 and shows a centred column.
TEST(SdlRenderer, CanvasGrowsWithTheWindowsLengthUpTo21By9) {
  struct Case {
    int w, h;
    float want;
  };
  const Case cases[] = {{450, 800, 1280}, {390, 844, 1558}, {430, 932, 1560}, {1080, 2520, 1680},
                        {360, 900, 1680}, {1024, 768, 1280}, {844, 390, 1280}, {0, 0, 1280}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_FLOAT_EQ(SdlRenderer::CanvasHeightFor(c.w, c.h), c.want);
  }
}

TEST(SdlRenderer, LetterboxesTheCanvasAndMapsCoordinatesBothWays) {
  auto r = SdlRenderer::CreateOffscreen(360, 360);  // square output: bars left and right
  ASSERT_TRUE(r->ok());
  // The height limits the scale: 360 / 1280 = 0.28125, which makes the canvas 202.5 wide and
  // leaves bars of 78.75. The origin may be off by half a pixel, which allows for rounding to
  // whole pixels.
  EXPECT_FLOAT_EQ(r->scale(), 360 / 1280.0f);
  const Vec2 origin = r->CanvasToWindow({0, 0});
  EXPECT_NEAR(origin.x, (360 - 720 * r->scale()) / 2, 0.5);
  EXPECT_NEAR(origin.y, 0, 1e-4);
  for (Vec2 p : {Vec2{0, 0}, Vec2{720, 1280}, Vec2{123.5f, 987}}) {
    const Vec2 back = r->WindowToCanvas(r->CanvasToWindow(p));
    EXPECT_NEAR(back.x, p.x, 1e-3);
    EXPECT_NEAR(back.y, p.y, 1e-3);
  }

  const Color clear{40, 50, 60, 255};
  r->BeginFrame(clear);
  r->FillRect({0, 0, 360, 1280}, {255, 0, 0, 255});  // left half of the canvas
  r->DrawLine({400, 200}, {700, 200}, 40, {0, 255, 0, 255});
  std::vector<std::uint8_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(r->ReadPixels(px, w, h));
  // The canvas covers about x = 79 to 281 of the output, so 5 and 354 fall in the bars. 120 is
  // canvas x 147, in the red half. 240 at y = 300 is canvas (573, 1067), right of the red and far
  // below the line.
  EXPECT_EQ(PixelAt(px, w, 5, 180), SdlRenderer::kBarColor);     // bar
  EXPECT_EQ(PixelAt(px, w, 354, 180), SdlRenderer::kBarColor);
  EXPECT_EQ(PixelAt(px, w, 120, 180), (Color{255, 0, 0, 255}));  // canvas left half
  EXPECT_EQ(PixelAt(px, w, 240, 300), clear);                    // canvas right half
  const Vec2 onLine = r->CanvasToWindow({550, 200});
  EXPECT_EQ(PixelAt(px, w, int(onLine.x), int(onLine.y)), (Color{0, 255, 0, 255}));
  r->EndFrame();
}

TEST(HeadlessRenderer, PixelsModeRastersOnlyWhileAsked) {
  HeadlessRenderer r(HeadlessRenderer::Mode::Pixels);
  ASSERT_NE(r.pixels(), nullptr);
  auto centre = [&] {
    std::vector<std::uint8_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(r.pixels()->ReadPixels(px, w, h));
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 1280);
    return PixelAt(px, w, 360, 640);
  };
  const Color red{255, 0, 0, 255}, blue{0, 0, 255, 255};
  r.BeginFrame(Color::Black());
  r.FillRect({0, 0, 720, 1280}, red);
  r.EndFrame();
  EXPECT_EQ(centre(), red);
  r.SetRasterize(false);  // counted, not drawn: the surface keeps the last drawn frame
  r.BeginFrame(Color::Black());
  r.FillRect({0, 0, 720, 1280}, blue);
  r.EndFrame();
  EXPECT_EQ(centre(), red);
  // One rectangle from each frame: the count goes on while rasterizing is off, and BeginFrame does
  // not reset it.
  EXPECT_EQ(r.stats().rects, 2u);
}

TEST(SdlRenderer, DrawsTextAndKeepsRenderedLinesCached) {
  if (!Fonts::Make().Available()) GTEST_SKIP() << "DejaVu fonts are not installed";
  auto r = SdlRenderer::CreateOffscreen(720, 1280);
  ASSERT_TRUE(r->ok());
  TextStyle style;
  style.sizePx = 40;
  style.color = {255, 255, 0, 255};
  const Rect box{100, 100, 500, 100};
  for (int frame = 0; frame < 3; ++frame) {
    r->BeginFrame(Color::Black());
    r->DrawText("Kelvra Match", box, style);
    r->DrawText("Kelvra Match", box, {40, {0, 255, 255, 255}});
    r->EndFrame();
  }
  EXPECT_EQ(r->textRasters(), 2u);  // one per colour, then reused every frame
  std::vector<std::uint8_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(r->ReadPixels(px, w, h));
  int lit = 0, outside = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool on = PixelAt(px, w, x, y) != Color::Black();
      if (box.Contains({x + 0.5f, y + 0.5f})) lit += on;
      else outside += on;
    }
  EXPECT_GT(lit, 500);
  EXPECT_EQ(outside, 0);

  // Measurement agrees with the layout: wrapping a long text makes it taller, not wider.
  TextStyle wrapped = style;
  wrapped.wrap = true;
  const Vec2 one = r->MeasureText("Kelvra", style);
  const Vec2 block = MeasureTextBlock("Kelvra Match Kelvra Match", wrapped, one.x * 1.5f);
  EXPECT_LE(block.x, one.x * 1.5f);
  EXPECT_NEAR(block.y, one.y * 4, 1);
}

TEST(SdlRenderer, NamesACharacterTheFontCannotDrawOnce) {
  if (!Fonts::Make().Available()) GTEST_SKIP() << "DejaVu fonts are not installed";
  auto r = SdlRenderer::CreateOffscreen(720, 1280);
  ASSERT_TRUE(r->ok());
  LogCapture log;
  r->BeginFrame(Color::Black());
  r->DrawText("\xE2\x98\x85 K\xC3\xB6nig", {0, 0, 700, 100}, {40, {255, 255, 255, 255}});  // all in DejaVu
  r->DrawText("tea \xF0\x9F\x8D\xB5", {0, 100, 700, 100}, {40, {255, 255, 255, 255}});    // an emoji is not
  r->DrawText("more \xF0\x9F\x8D\xB5", {0, 200, 700, 100}, {40, {255, 255, 255, 255}});
  r->EndFrame();
  int reports = 0;
  for (const auto& line : log.Lines()) reports += line.find("text: no glyph for") != std::string::npos;
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(log.Contains("text: no glyph for U+1F375 in \"tea"));
}

}  // namespace
