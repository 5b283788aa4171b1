// The generated level and map pictures: one per band of levels, distinct, and calm where the
// board sits. The pictures are written next to the test binary for looking at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <tuple>
#include <vector>

#include "common/Backgrounds.h"
#include "engine/gfx/PixelCanvas.h"
#include "engine/gfx/Png.h"
#include "engine/gfx/Sprites.h"

namespace KelvraMatch {
namespace {

struct Stats {
  double mean = 0, spread = 0;  // luminance 0..255 in the board's area
};

// Luminance mean and standard deviation over the middle of the picture.
Stats BoardAreaStats(const kelvra::PixelCanvas& c) {
  double sum = 0, sq = 0;
  int n = 0;
  for (int y = c.height() * 30 / 100; y < c.height() * 80 / 100; y += 2)
    for (int x = c.width() / 10; x < c.width() * 9 / 10; x += 2) {
      const kelvra::Color p = c.GetPixel(x, y);
      const double l = 0.2126 * p.r + 0.7152 * p.g + 0.0722 * p.b;
      sum += l;
      sq += l * l;
      ++n;
    }
  Stats s;
  s.mean = sum / n;
  s.spread = std::sqrt(std::max(0.0, sq / n - s.mean * s.mean));
  return s;
}

// All pictures side by side at half size, for looking at them in one go.
void WriteContactSheet(const std::vector<const kelvra::PixelCanvas*>& pics, const std::string& path) {
  if (pics.empty()) return;
  const int w = pics[0]->width() / 2, h = pics[0]->height() / 2, cols = 6;
  const int rows = (static_cast<int>(pics.size()) + cols - 1) / cols;
  kelvra::PixelCanvas sheet(cols * w, rows * h);
  for (std::size_t i = 0; i < pics.size(); ++i)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        sheet.SetPixel(static_cast<int>(i % cols) * w + x, static_cast<int>(i / cols) * h + y, pics[i]->GetPixel(x * 2, y * 2));
  kelvra::WritePng(path, sheet.width(), sheet.height(), sheet.pixels().data());
}

TEST(Backgrounds, OnePicturePerTwentyLevelsEachDistinctAndCalm) {
  kelvra::Sprites::Clear();
  EXPECT_EQ(LevelBackgroundSprite(1), LevelBackgroundSprite(20));
  EXPECT_NE(LevelBackgroundSprite(20), LevelBackgroundSprite(21));
  EXPECT_EQ(LevelBackgroundSprite(0), LevelBackgroundSprite(1)) << "out-of-range levels still get a picture";

  std::set<std::string> names;
  std::set<std::vector<std::uint8_t>> pictures;
  std::vector<const kelvra::PixelCanvas*> sheet;
  for (int level = 1; level <= 200; level += kLevelsPerBackground) {
    SCOPED_TRACE(level);
    const std::string name = LevelBackgroundSprite(level);
    ASSERT_TRUE(kelvra::Sprites::Has(name));
    const kelvra::PixelCanvas* c = kelvra::Sprites::Canvas(name);
    ASSERT_NE(c, nullptr);
    names.insert(name);
    pictures.insert(c->pixels());
    sheet.push_back(c);
    const Stats s = BoardAreaStats(*c);
    std::printf("level %d: mean %.0f spread %.0f\n", level, s.mean, s.spread);
    EXPECT_LT(s.mean, 110) << "dark enough behind the board for the pieces to stand out";
    EXPECT_GT(s.mean, 10) << "not a black hole either";
    EXPECT_LT(s.spread, 40) << "calm: no strong contrast behind the board";
  }
  EXPECT_EQ(names.size(), 10u);
  EXPECT_EQ(pictures.size(), 10u) << "every band looks different";

  const std::string map = MapBackgroundSprite();
  ASSERT_NE(kelvra::Sprites::Canvas(map), nullptr);
  EXPECT_EQ(pictures.count(kelvra::Sprites::Canvas(map)->pixels()), 0u);
  sheet.push_back(kelvra::Sprites::Canvas(map));
  WriteContactSheet(sheet, "backgrounds.png");
}

kelvra::Color MeanColor(const kelvra::PixelCanvas& c) {
  double r = 0, g = 0, b = 0;
  int n = 0;
  for (int y = 0; y < c.height(); y += 3)
    for (int x = 0; x < c.width(); x += 3) {
      const kelvra::Color p = c.GetPixel(x, y);
      r += p.r, g += p.g, b += p.b, ++n;
    }
  return {static_cast<unsigned char>(r / n), static_cast<unsigned char>(g / n), static_cast<unsigned char>(b / n), 255};
}

TEST(Backgrounds, EveryMapAreaIsTallAndSetApartFromTheAreasBesideIt) {
  kelvra::Sprites::Clear();
  EXPECT_EQ(AreaOfLevel(1), 0);
  EXPECT_EQ(AreaOfLevel(20), 0);
  EXPECT_EQ(AreaOfLevel(21), 1);
  EXPECT_EQ(AreaOfLevel(120), 5);
  constexpr int kAreas = 6;
  std::set<std::string> names;
  std::set<std::tuple<int, int, int>> paths;
  std::vector<std::tuple<double, double, double>> hues;  // shares of red, green and blue
  for (int a = 0; a < kAreas; ++a) {
    SCOPED_TRACE(a);
    const kelvra::PixelCanvas* c = kelvra::Sprites::Canvas(AreaMapSprite(a));
    ASSERT_NE(c, nullptr);
    EXPECT_GT(c->height(), 2 * c->width()) << "tall: the map scrolls through it";
    names.insert(AreaName(a));
    const kelvra::Color path = AreaPathColor(a);
    paths.insert({path.r, path.g, path.b});
    const kelvra::Color m = MeanColor(*c);
    const double sum = m.r + m.g + m.b;
    hues.emplace_back(m.r / sum, m.g / sum, m.b / sum);
    // The first area reaches the bottom of the map; the others fade out over the area below.
    EXPECT_EQ(c->GetPixel(c->width() / 2, c->height() - 1).a == 255, a == 0);
    EXPECT_EQ(c->GetPixel(c->width() / 2, 0).a, 255);
  }
  for (int a = 1; a < kAreas; ++a) {
    const auto [r0, g0, b0] = hues[a - 1];
    const auto [r1, g1, b1] = hues[a];
    EXPECT_GT(std::abs(r0 - r1) + std::abs(g0 - g1) + std::abs(b0 - b1), 0.05) << "areas " << a << " and " << a + 1 << " look alike";
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kAreas));
  EXPECT_EQ(paths.size(), static_cast<std::size_t>(kAreas));
}

}  // namespace
}  // namespace KelvraMatch
