/*
 * Turns the pages by moving one index and draws the three built-in pictures with code. Next and
 * Back change the index and leave the rest to SetImage, which has the picture drawn if needed and
 * then updates the image and the caption. Pictures and captions are paired by position in their
 * lists, and a drawn picture is registered by name, so it is drawn once.
 */
#include "tutorial/Tutorial.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "board/BoardSprites.h"
#include "engine/gfx/PixelCanvas.h"
#include "engine/gfx/Sprites.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace KelvraMatch {

using kelvra::Color;
using kelvra::PixelCanvas;
using kelvra::Vec2;

void Tutorial::Next() {
  // With 3 pages the index stays within 0 to 2, so Next on the last page shows it again. The inner
  // max keeps the upper bound at 0 for an empty list, because std::clamp needs a low bound that is
  // not above the high one.
  i = std::clamp(i + 1, 0, std::max(0, static_cast<int>(sprites.size()) - 1));
  SetImage();
}

void Tutorial::Back() {
  i = std::clamp(i - 1, 0, std::max(0, static_cast<int>(sprites.size()) - 1));
  SetImage();
}

void Tutorial::SetImage() {
  if (sprites.empty()) return;
  // The index is a public field and may have been set from outside, so it is clamped again before
  // it is used.
  const std::size_t k = static_cast<std::size_t>(std::clamp(i, 0, static_cast<int>(sprites.size()) - 1));
  EnsureDefaultPage(sprites[k]);
  if (image) image->SetSprite(sprites[k]);
  if (caption && k < captions.size()) caption->SetText(captions[k]);
}

namespace {

void Board(PixelCanvas& c) {
  c.FillRoundRectGradient({10, 10, 480, 480}, 36, Color{70, 48, 110, 255}, Color{40, 26, 70, 255});
  for (int r = 0; r < 4; ++r)
    for (int q = 0; q < 4; ++q)
      c.FillRoundRect({40.0f + q * 108, 40.0f + r * 108, 96, 96}, 14, Color{255, 255, 255, static_cast<std::uint8_t>((r + q) % 2 ? 26 : 14)});
}

// The centre of a board square: 40 for the margin plus half of 96 gives 88, and squares repeat
// every 108. Cell(1, 2) is (196, 304).
Vec2 Cell(int q, int r) { return {88.0f + q * 108, 88.0f + r * 108}; }

constexpr const char* kPages[] = {"tutorial/page1", "tutorial/page2", "tutorial/page3"};

void DrawPage(const std::string& name, int kind) {
  PixelCanvas c(500, 500);
  Board(c);
  const Color red{236, 72, 72, 255}, blue{70, 140, 240, 255}, gold{255, 200, 60, 255};
  if (kind == 0) {
    // A chain of four red pieces joined by a line.
    const Vec2 chain[] = {Cell(0, 3), Cell(1, 2), Cell(2, 2), Cell(3, 1)};
    for (int k = 0; k + 1 < 4; ++k) c.DrawLine(chain[k], chain[k + 1], 16, Color{255, 255, 255, 220});
    for (const Vec2& p : chain) c.FillCircle(p, 36, red);
    c.FillCircle(Cell(0, 0), 36, blue);
    c.FillCircle(Cell(3, 3), 36, blue);
  } else if (kind == 1) {
    // A striped piece and the row it clears.
    c.FillRoundRect({40, 256, 420, 96}, 20, Color{255, 255, 255, 60});
    c.FillCircle(Cell(1, 2), 40, blue);
    for (int s = -1; s <= 1; ++s) c.FillRect({Cell(1, 2).x - 30, Cell(1, 2).y + s * 16 - 4, 60, 8}, Color{255, 255, 255, 230});
    c.DrawLine({60, 304}, {20, 304}, 10, gold);
    c.DrawLine({440, 304}, {480, 304}, 10, gold);
  } else {
    // Three stars over a score bar.
    for (int s = 0; s < 3; ++s) {
      const Vec2 centre{130.0f + s * 120, s == 1 ? 170.0f : 200.0f};
      std::vector<Vec2> star;
      for (int k = 0; k < 10; ++k) {
        // Starts at minus a quarter turn, which points up, and goes round in tenths of a turn.
        // Alternating the radii 58 and 26 makes the five points of the star.
        const float a = -1.5708f + k * 0.6283f;
        const float rad = k % 2 ? 26.0f : 58.0f;
        star.push_back({centre.x + rad * std::cos(a), centre.y + rad * std::sin(a)});
      }
      c.FillPolygon(star, gold);
    }
    c.FillRoundRect({60, 330, 380, 40}, 20, Color{30, 20, 50, 255});
    c.FillRoundRect({64, 334, 280, 32}, 16, gold);
  }
  kelvra::Sprites::Register(name, std::move(c));
}

}  // namespace

// The default pages are drawn when first shown, not when the scene is built.
void Tutorial::EnsureDefaultPage(const std::string& name) {
  // Pictures already registered are kept, and a name that is not one of the three pages passes
  // through with nothing drawn.
  if (kelvra::Sprites::Has(name)) return;
  for (int k = 0; k < 3; ++k)
    if (name == kPages[k]) DrawPage(name, k);
}

void Tutorial::AddDefaultPages(Tutorial& t) {
  t.sprites = {kPages[0], kPages[1], kPages[2]};
  t.captions = {"Drag through 3 or more pieces of one colour, in any direction.",
                "Long chains make striped pieces that clear a whole row or column.",
                "Score points to earn up to three stars."};
}

}  // namespace KelvraMatch
