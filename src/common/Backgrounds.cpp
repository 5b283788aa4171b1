/*
 * Paints small gradient pictures in code and files them in the sprite registry under a name built
 * from what they show. Both public functions build the name, look it up, and paint only when it is
 * missing, so later calls cost a lookup. They return the name, not the picture.
 */
#include "common/Backgrounds.h"

#include <cmath>

#include "engine/gfx/PixelCanvas.h"
#include "engine/gfx/Sprites.h"

namespace KelvraMatch {

using kelvra::Color;
using kelvra::PixelCanvas;

namespace {

// A soft vertical gradient with a few faint round shapes; small, scaled up when drawn.
PixelCanvas Gradient(int w, int h, Color top, Color bottom, int seed) {
  PixelCanvas c(w, h);
  for (int y = 0; y < h; ++y) {
    // t runs from 0 on the top row to 1 on the bottom row, so h must be at least 2.
    const float t = static_cast<float>(y) / static_cast<float>(h - 1);
    const Color row{static_cast<std::uint8_t>(top.r + (bottom.r - top.r) * t),
                    static_cast<std::uint8_t>(top.g + (bottom.g - top.g) * t),
                    static_cast<std::uint8_t>(top.b + (bottom.b - top.b) * t), 255};
    for (int x = 0; x < w; ++x) c.SetPixel(x, y, row);
  }
  for (int i = 0; i < 9; ++i) {
    // The remainder wraps each centre into the canvas. The places depend only on i and seed, so a
    // picture looks the same in every run: seed 7, i = 0 gives 370 mod 90 = 10.
    const float x = std::fmod(37.0f * (i + 1) * (seed + 3), static_cast<float>(w));
    const float y = std::fmod(53.0f * (i + 2) * (seed + 5), static_cast<float>(h));
    c.FillCircle({x, y}, 6.0f + static_cast<float>((i * 7 + seed) % 14), Color{255, 255, 255, 22});
  }
  return c;
}

}  // namespace

std::string LevelBackgroundSprite(int level) {
  // The 0.01 keeps multiples of 20 in the lower group: level 20 gives 0.99, cut to 0, and level 21
  // gives 1.04, cut to 1.
  const int index = level <= 0 ? 0 : static_cast<int>(level / 20.0 - 0.01);
  const std::string name = "background/level/" + std::to_string(index);
  if (kelvra::Sprites::Has(name)) return name;
  static const Color tops[] = {{46, 36, 92, 255}, {24, 62, 88, 255}, {80, 34, 70, 255}, {30, 70, 52, 255}};
  static const Color bottoms[] = {{24, 18, 48, 255}, {12, 30, 46, 255}, {40, 16, 38, 255}, {14, 36, 26, 255}};
  // The four palettes repeat, but the index still seeds the circles: level 81 has index 4 and the
  // colours of index 0 with other circles.
  const int k = index % 4;
  kelvra::Sprites::Register(name, Gradient(90, 160, tops[k], bottoms[k], index));
  return name;
}

std::string MapBackgroundSprite() {
  const std::string name = "background/map";
  if (!kelvra::Sprites::Has(name)) {
    kelvra::Sprites::Register(name, Gradient(90, 160, Color{96, 170, 120, 255}, Color{58, 120, 150, 255}, 7));
  }
  return name;
}

}  // namespace KelvraMatch
