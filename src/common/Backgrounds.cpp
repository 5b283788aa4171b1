#include "common/Backgrounds.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/gfx/PixelCanvas.h"
#include "engine/gfx/Sprites.h"

namespace KelvraMatch {
namespace {

using kelvra::Color;
using kelvra::PixelCanvas;
using kelvra::Vec2;

// Half the canvas size: the pictures are soft, so the scaling up does not show.
constexpr int kW = 360, kH = 640;
constexpr int kScenes = 5;

Color Mix(Color a, Color b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  auto m = [t](unsigned char x, unsigned char y) { return static_cast<unsigned char>(std::lround(x + (y - x) * t)); };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

// Rotates the hue of a colour by a multiple of 60 degrees (channel order), for the second round.
Color Shift(Color c, int round) {
  switch (round % 3) {
    case 1: return {c.b, c.r, c.g, c.a};
    case 2: return {c.g, c.b, c.r, c.a};
    default: return c;
  }
}

// Small deterministic noise, so every build draws the same picture.
float Hash(int i) {
  unsigned x = static_cast<unsigned>(i) * 2654435761u;
  x ^= x >> 13;
  x *= 0x5bd1e995u;
  x ^= x >> 15;
  return (x & 0xffff) / 65535.0f;
}

struct Palette {
  Color top, middle, bottom;   // the sky from top to bottom
  Color far, near;             // the two layers of land
  Color glow;                  // moon, sun or light
};

void Sky(PixelCanvas& c, const Palette& p) {
  for (int y = 0; y < c.height(); ++y) {
    const float t = static_cast<float>(y) / (c.height() - 1);
    const Color row = t < 0.55f ? Mix(p.top, p.middle, t / 0.55f) : Mix(p.middle, p.bottom, (t - 0.55f) / 0.45f);
    for (int x = 0; x < c.width(); ++x) c.SetPixel(x, y, row);
  }
}

// A band of land: a smooth ridge from sine waves, filled down to the bottom edge.
void Ridge(PixelCanvas& c, float baseY, float amplitude, float waves, float phase, Color color) {
  const int w = c.width();
  std::vector<Vec2> pts;
  for (int x = 0; x <= w; x += 6) {
    const float u = static_cast<float>(x) / w;
    const float y = baseY + amplitude * (std::sin(u * waves * 6.2832f + phase) * 0.7f +
                                         std::sin(u * waves * 2.3f * 6.2832f + phase * 1.7f) * 0.3f);
    pts.push_back({static_cast<float>(x), y});
  }
  pts.push_back({static_cast<float>(w), static_cast<float>(c.height())});
  pts.push_back({0, static_cast<float>(c.height())});
  c.FillPolygon(pts, color);
}

void Stars(PixelCanvas& c, int seed, int count, float maxY, unsigned char alpha) {
  for (int i = 0; i < count; ++i) {
    const float x = Hash(seed + i * 3) * c.width(), y = Hash(seed + i * 3 + 1) * maxY;
    const float r = 0.6f + Hash(seed + i * 3 + 2) * 1.1f;
    c.FillCircle({x, y}, r, Color{255, 255, 255, static_cast<unsigned char>(alpha * (0.5f + Hash(i) * 0.5f))});
  }
}

// Soft round light: rings of falling alpha.
void Glow(PixelCanvas& c, Vec2 at, float radius, Color color) {
  for (int k = 8; k >= 1; --k) {
    const float f = k / 8.0f;
    c.FillCircle(at, radius * (0.35f + f), color.WithAlpha(static_cast<unsigned char>(color.a * 0.12f * (1 - f) + 4)));
  }
  c.FillCircle(at, radius * 0.35f, color);
}

// Darkens the middle of the picture (where the board sits) and the edges, so the board reads.
void Calm(PixelCanvas& c) {
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float dx = (x - kW * 0.5f) / (kW * 0.5f), dy = (y - kH * 0.52f) / (kH * 0.5f);
      const float edge = std::clamp((dx * dx + dy * dy - 0.55f) * 0.5f, 0.0f, 0.35f);
      // The board's band, with feathered edges.
      const float v = static_cast<float>(y) / kH;
      auto ramp = [](float t) {
        t = std::clamp(t, 0.0f, 1.0f);
        return t * t * (3 - 2 * t);
      };
      const float board = 0.26f * ramp((v - 0.16f) / 0.1f) * ramp((0.92f - v) / 0.1f);
      const float dim = std::min(0.55f, edge + board);
      Color p = c.GetPixel(x, y);
      c.SetPixel(x, y, Mix(p, Color{8, 6, 20, 255}, dim));
    }
}

// The colours of picture `index`: its scene's, with the hue turned for the later rounds.
Palette PaletteOf(int index) {
  static const Palette kScenePalettes[kScenes] = {
      {{40, 34, 92, 255}, {120, 70, 130, 255}, {60, 40, 90, 255}, {70, 54, 110, 255}, {38, 30, 70, 255}, {255, 214, 160, 255}},
      {{16, 42, 88, 255}, {36, 96, 150, 255}, {14, 40, 80, 255}, {24, 70, 120, 255}, {12, 34, 70, 255}, {220, 240, 255, 255}},
      {{80, 34, 64, 255}, {184, 96, 76, 255}, {100, 46, 56, 255}, {150, 74, 66, 255}, {100, 44, 52, 255}, {255, 224, 150, 255}},
      {{14, 40, 44, 255}, {30, 90, 80, 255}, {12, 36, 36, 255}, {26, 70, 62, 255}, {12, 40, 36, 255}, {210, 255, 220, 255}},
      {{18, 20, 60, 255}, {40, 60, 110, 255}, {20, 26, 60, 255}, {150, 170, 210, 255}, {90, 110, 160, 255}, {120, 255, 200, 255}},
  };
  Palette p = kScenePalettes[index % kScenes];
  for (Color* col : {&p.top, &p.middle, &p.bottom, &p.far, &p.near, &p.glow}) *col = Shift(*col, index / kScenes);
  return p;
}

PixelCanvas LevelPicture(int index) {
  const int scene = index % kScenes;
  PixelCanvas c(kW, kH);
  const Palette p = PaletteOf(index);
  switch (scene) {
    case 0: {  // dusk over rolling hills
      Sky(c, p);
      Stars(c, 11 + index, 60, kH * 0.45f, 150);
      Glow(c, {kW * 0.72f, kH * 0.16f}, 26, p.glow);
      Ridge(c, kH * 0.70f, 22, 1.3f, 0.4f, p.far);
      Ridge(c, kH * 0.80f, 18, 2.1f, 2.0f, p.near);
      break;
    }
    case 1: {  // a quiet sea under a pale moon
      Sky(c, p);
      Stars(c, 97 + index, 40, kH * 0.4f, 120);
      Glow(c, {kW * 0.28f, kH * 0.14f}, 22, p.glow);
      for (int i = 0; i < 9; ++i)
        Ridge(c, kH * (0.58f + i * 0.05f), 5 + i * 1.5f, 2.5f + i * 0.3f, i * 1.3f,
              Mix(p.far, p.near, i / 8.0f).WithAlpha(static_cast<unsigned char>(200 + i * 6)));
      for (int i = 0; i < 14; ++i)
        c.FillCircle({Hash(300 + i) * kW, kH * (0.62f + Hash(400 + i) * 0.35f)}, 2 + Hash(500 + i) * 4,
                     Color{255, 255, 255, 36});
      break;
    }
    case 2: {  // dunes in a warm evening
      Sky(c, p);
      Glow(c, {kW * 0.5f, kH * 0.6f}, 40, p.glow.WithAlpha(200));
      Ridge(c, kH * 0.62f, 26, 0.9f, 1.2f, p.far);
      Ridge(c, kH * 0.72f, 30, 0.7f, 3.1f, Mix(p.far, p.near, 0.5f));
      Ridge(c, kH * 0.84f, 24, 1.1f, 0.3f, p.near);
      break;
    }
    case 3: {  // a night forest of soft firs
      Sky(c, p);
      Stars(c, 211 + index, 70, kH * 0.5f, 140);
      Glow(c, {kW * 0.8f, kH * 0.12f}, 18, p.glow);
      for (int layer = 0; layer < 2; ++layer) {
        const Color col = layer == 0 ? p.far : p.near;
        const float base = kH * (layer == 0 ? 0.72f : 0.84f), size = layer == 0 ? 34.f : 48.f;
        for (int i = 0; i < 12; ++i) {
          const float x = (i + Hash(700 + i + layer * 31) * 0.6f) * kW / 11.0f - 10;
          const float h = size * (1.2f + Hash(800 + i + layer * 17));
          c.FillPolygon({{x - size * 0.5f, base}, {x, base - h}, {x + size * 0.5f, base}}, col);
        }
        Ridge(c, base - 2, 4, 2, layer * 2.0f, col);
      }
      break;
    }
    default: {  // an aurora over snow
      Sky(c, p);
      Stars(c, 401 + index, 80, kH * 0.6f, 150);
      for (int band = 0; band < 3; ++band)
        for (int x = 0; x < kW; x += 2) {
          const float u = static_cast<float>(x) / kW;
          const float y = kH * (0.16f + band * 0.07f) + 30 * std::sin(u * 5.0f + band * 1.9f);
          c.DrawLine({static_cast<float>(x), y}, {static_cast<float>(x), y + 60 + 20 * std::sin(u * 9.0f + band)}, 2.5f,
                     p.glow.WithAlpha(static_cast<unsigned char>(22 - band * 5)));
        }
      Ridge(c, kH * 0.74f, 20, 1.2f, 0.8f, p.far.WithAlpha(180));
      Ridge(c, kH * 0.84f, 14, 1.8f, 2.4f, p.near);
      break;
    }
  }
  Calm(c);
  return c;
}

// An area of the campaign map: the scene of its levels' pictures drawn tall, so the map scrolls
// through it: the same sky, land and light repeated in layers down the picture, a little lighter
// than behind the board (the markers sit on it, not the pieces). Every area but the first fades out
// at its bottom, over the area below.
constexpr int kAreaW = 360, kAreaH = 1800, kAreaFadePx = 110;

PixelCanvas AreaPicture(int index) {
  const Palette p = PaletteOf(index);
  PixelCanvas c(kAreaW, kAreaH);
  Sky(c, p);
  const float H = kAreaH, W = kAreaW;
  switch (index % kScenes) {
    case 0:  // hills in layers down the map under a starry dusk
      Stars(c, 31 + index, 150, H * 0.9f, 130);
      Glow(c, {W * 0.74f, H * 0.05f}, 24, p.glow);
      for (int j = 0; j < 6; ++j)
        Ridge(c, H * (0.16f + j * 0.16f), 20 + j * 2, 1.1f + (j % 3) * 0.5f, j * 1.9f, Mix(p.far, p.near, j / 5.0f));
      break;
    case 1:  // a moonlit sea from the top of the map to its bottom
      Stars(c, 97 + index, 50, H * 0.12f, 120);
      Glow(c, {W * 0.26f, H * 0.05f}, 20, p.glow);
      for (int i = 0; i < 26; ++i)
        Ridge(c, H * (0.12f + i * 0.034f), 4 + (i % 4), 2.5f + (i % 5) * 0.3f, i * 1.3f,
              Mix(p.far, p.near, (i % 9) / 8.0f).WithAlpha(static_cast<unsigned char>(210 + (i % 5) * 9)));
      for (int i = 0; i < 60; ++i)
        c.FillCircle({Hash(300 + i) * W, H * (0.14f + Hash(400 + i) * 0.85f)}, 2 + Hash(500 + i) * 4,
                     Color{255, 255, 255, 34});
      break;
    case 2:  // dunes under a low sun, one ridge behind the other
      Glow(c, {W * 0.5f, H * 0.1f}, 36, p.glow.WithAlpha(200));
      for (int j = 0; j < 8; ++j)
        Ridge(c, H * (0.1f + j * 0.115f), 26, 0.7f + (j % 3) * 0.2f, j * 2.3f, Mix(p.far, p.near, (j % 3) / 2.0f));
      break;
    case 3:  // a night forest: rows of firs, each row on its own ridge
      Stars(c, 211 + index, 120, H * 0.9f, 140);
      Glow(c, {W * 0.8f, H * 0.04f}, 16, p.glow);
      for (int row = 0; row < 6; ++row) {
        const Color col = Mix(p.far, p.near, (row % 2) * 1.0f);
        const float base = H * (0.18f + row * 0.16f), size = row % 2 ? 40.f : 30.f;
        for (int i = 0; i < 11; ++i) {
          const float x = (i + Hash(700 + i + row * 31) * 0.6f) * W / 10.0f - 10;
          const float h = size * (1.2f + Hash(800 + i + row * 17));
          c.FillPolygon({{x - size * 0.5f, base}, {x, base - h}, {x + size * 0.5f, base}}, col);
        }
        Ridge(c, base - 2, 4, 2, row * 2.0f, col);
        for (int i = 0; i < 8; ++i)   // fireflies over the row
          c.FillCircle({Hash(900 + i + row * 13) * W, base - 60 - Hash(950 + i + row * 7) * 120}, 1.6f,
                       p.glow.WithAlpha(110));
      }
      break;
    default:  // an aurora over snowfields
      Stars(c, 401 + index, 180, H, 150);
      for (int band = 0; band < 9; ++band)
        for (int x = 0; x < kAreaW; x += 2) {
          const float u = static_cast<float>(x) / W;
          const float y = H * (0.04f + band * 0.1f) + 30 * std::sin(u * 5.0f + band * 1.9f);
          c.DrawLine({static_cast<float>(x), y}, {static_cast<float>(x), y + 60 + 20 * std::sin(u * 9.0f + band)}, 2.5f,
                     p.glow.WithAlpha(static_cast<unsigned char>(22 - (band % 3) * 5)));
        }
      for (int j = 0; j < 5; ++j)
        Ridge(c, H * (0.22f + j * 0.19f), 16, 1.2f + j * 0.2f, j * 1.7f, Mix(p.far, p.near, (j % 2) * 1.0f).WithAlpha(220));
      break;
  }
  for (int y = 0; y < kAreaH; ++y) {
    const float fade = index == 0 ? 1.0f : std::clamp((kAreaH - 1 - y) / static_cast<float>(kAreaFadePx), 0.0f, 1.0f);
    for (int x = 0; x < kAreaW; ++x) {
      Color px = Mix(c.GetPixel(x, y), Color{255, 244, 230, 255}, 0.14f);
      px.a = static_cast<unsigned char>(std::lround(px.a * fade));
      c.SetPixel(x, y, px);
    }
  }
  return c;
}

const char* const kAreaNames[] = {"Dusk Hills",     "Moonlit Sea",   "Ember Dunes", "Firefly Forest", "Aurora Snowfields",
                                  "Amber Highlands", "Coral Lagoon", "Jade Dunes",  "Plum Woods",     "Rose Aurora"};
constexpr int kAreaNameCount = static_cast<int>(sizeof(kAreaNames) / sizeof(kAreaNames[0]));

// The campaign map: a soft sky with clouds and a winding dotted path from the bottom to the top.
PixelCanvas MapPicture() {
  PixelCanvas c(kW, kH);
  Sky(c, {{70, 120, 190, 255}, {110, 160, 210, 255}, {70, 150, 110, 255}, {}, {}, {}});
  for (int i = 0; i < 7; ++i) {
    const Vec2 at{Hash(900 + i) * kW, kH * (0.05f + i * 0.09f)};
    for (int k = 0; k < 4; ++k)
      c.FillEllipse(at + Vec2{(k - 1.5f) * 16, (k % 2) * -6.0f}, {22, 12}, Color{255, 255, 255, 40});
  }
  Ridge(c, kH * 0.80f, 16, 1.4f, 0.5f, Color{60, 130, 90, 255});
  Ridge(c, kH * 0.88f, 12, 2.0f, 2.2f, Color{44, 104, 72, 255});
  for (int i = 0; i < 60; ++i) {
    const float t = i / 59.0f;
    const Vec2 p{kW * (0.5f + 0.32f * std::sin(t * 9.0f)), kH * (0.98f - t * 0.95f)};
    c.FillCircle(p, 3.0f, Color{255, 240, 200, 70});
  }
  // Slightly dimmed so the level buttons stand out.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) c.SetPixel(x, y, Mix(c.GetPixel(x, y), Color{20, 16, 50, 255}, 0.25f));
  return c;
}

}  // namespace

std::string LevelBackgroundSprite(int level) {
  const int index = std::max(0, level - 1) / kLevelsPerBackground;
  const std::string name = "background/level" + std::to_string(index);
  if (!kelvra::Sprites::Has(name)) kelvra::Sprites::RegisterDrawn(name, kW, kH, [index] { return LevelPicture(index); });
  return name;
}

int AreaOfLevel(int level) { return std::max(0, level - 1) / kLevelsPerArea; }

std::string AreaName(int area) { return kAreaNames[std::max(0, area) % kAreaNameCount]; }

Color AreaPathColor(int area) { return Mix(PaletteOf(std::max(0, area)).glow, Color{255, 255, 255, 255}, 0.25f); }

std::string AreaMapSprite(int area) {
  area = std::max(0, area);
  const std::string name = "background/area" + std::to_string(area);
  if (!kelvra::Sprites::Has(name))
    kelvra::Sprites::RegisterDrawn(name, kAreaW, kAreaH, [area] { return AreaPicture(area); });
  return name;
}

std::string MapBackgroundSprite() {
  const std::string name = "background/map";
  if (!kelvra::Sprites::Has(name)) kelvra::Sprites::RegisterDrawn(name, kW, kH, [] { return MapPicture(); });
  return name;
}

}  // namespace KelvraMatch
