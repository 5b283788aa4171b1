/*
 * Draws the shop icons in code, each on a 96 by 96 canvas, and returns the sprite name under which
 * an image can show them. The public functions pass a name and a drawing routine to Ensure, which
 * draws and registers the picture only while that name is not registered. The sprite registry is
 * the only state they share, so they can be called in any order and as often as needed. Within a
 * picture the order of calls matters, because later shapes cover earlier ones.
 */
#include "ui/ShopSprites.h"

#include <cmath>

#include "engine/gfx/PixelCanvas.h"
#include "engine/gfx/Sprites.h"

namespace KelvraMatch::ShopSprites {

namespace {

using kelvra::Color;
using kelvra::PixelCanvas;
using kelvra::Vec2;

constexpr int kSize = 96;
constexpr Color kShadow{60, 24, 10, 110};
constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kShine{255, 255, 255, 120};

// The name is the cache key: once it is registered, draw no longer runs, so two different pictures
// must not share a name.
template <typename Draw>
std::string Ensure(const std::string& name, Draw draw) {
  if (!kelvra::Sprites::Has(name)) {
    PixelCanvas c(kSize, kSize);
    draw(c);
    kelvra::Sprites::Register(name, std::move(c));
  }
  return name;
}

// The rim is what a disc of radius 33 leaves visible of one of radius 38, a ring 5 pixels wide.
// The shadow is the larger disc moved 4 down; it reaches y = 52 + 38 = 90 and stays on the canvas.
void Ball(PixelCanvas& c, Color body, Color rim) {
  c.FillCircle({48, 52}, 38, kShadow);
  c.FillCircle({48, 48}, 38, rim);
  c.FillCircle({48, 48}, 33, body);
  c.FillEllipse({36, 34}, {12, 7}, kShine);
}

void Bomb(PixelCanvas& c) {
  c.FillCircle({46, 56}, 32, kShadow);
  c.FillCircle({44, 54}, 32, {46, 46, 60, 255});
  c.FillEllipse({34, 42}, {10, 6}, {255, 255, 255, 90});
  c.FillRect({58, 16, 14, 16}, {90, 90, 104, 255});
  c.DrawLine({66, 16}, {78, 6}, 4, {150, 110, 60, 255});
  c.FillCircle({80, 6}, 6, {255, 190, 40, 255});
  c.FillCircle({80, 6}, 3, {255, 250, 200, 255});
}

void Shovel(PixelCanvas& c) {
  c.DrawLine({70, 12}, {40, 58}, 9, {150, 96, 50, 255});
  c.FillRect({60, 6, 22, 8}, {120, 76, 40, 255});
  c.FillPolygon({{30, 50}, {54, 66}, {36, 92}, {12, 78}}, {180, 186, 200, 255});
  // Uses the same corners as the fill and follows it, so the fill can't cover the outline.
  c.StrokePolygon({{30, 50}, {54, 66}, {36, 92}, {12, 78}}, 3, {90, 96, 110, 255});
}

void Clock(PixelCanvas& c) {
  Ball(c, {250, 246, 230, 255}, {60, 150, 220, 255});
  c.DrawLine({48, 48}, {48, 24}, 6, {60, 60, 80, 255});
  c.DrawLine({48, 48}, {66, 58}, 6, {60, 60, 80, 255});
  c.FillCircle({48, 48}, 5, {220, 60, 60, 255});
}

void Moves(PixelCanvas& c) {
  Ball(c, {90, 200, 110, 255}, {40, 130, 60, 255});
  c.FillRect({42, 24, 12, 48}, kWhite);
  c.FillRect({24, 42, 48, 12}, kWhite);
}

void Stripes(PixelCanvas& c) {
  c.FillRoundRect({12, 14, 72, 72}, 18, kShadow);
  c.FillRoundRect({12, 10, 72, 72}, 18, {240, 120, 40, 255});
  // The bars start at y = 22, 42 and 62; the last ends at 70, inside the plate, which runs from 10
  // to 82.
  for (int i = 0; i < 3; ++i) c.FillRect({18, 22.0f + i * 20, 60, 8}, kWhite);
}

void Rainbow(PixelCanvas& c) {
  const Color colors[] = {{230, 60, 60, 255}, {250, 170, 40, 255}, {250, 230, 60, 255},
                          {80, 200, 90, 255}, {60, 140, 230, 255}, {160, 80, 220, 255}};
  c.FillCircle({48, 52}, 38, kShadow);
  // The radii shrink from 38 to 8 in steps of 6. The largest disc must come first, or it would
  // hide the others.
  for (int i = 0; i < 6; ++i) c.FillCircle({48, 48}, 38.0f - i * 6, colors[i]);
  c.FillEllipse({36, 34}, {12, 7}, kShine);
}

void Drop(PixelCanvas& c) {
  const std::vector<Vec2> drop = {{48, 8}, {74, 50}, {70, 70}, {58, 84}, {38, 84}, {26, 70}, {22, 50}};
  c.FillPolygon(drop, {170, 60, 200, 255});
  c.FillCircle({48, 60}, 26, {170, 60, 200, 255});
  c.FillEllipse({38, 50}, {7, 11}, kShine);
}

void Infinity(PixelCanvas& c) {
  Ball(c, {255, 210, 70, 255}, {210, 140, 20, 255});
  c.StrokeCircle({34, 48}, 11, 6, {150, 70, 10, 255});
  c.StrokeCircle({62, 48}, 11, 6, {150, 70, 10, 255});
}

}  // namespace

std::string Coin() {
  return Ensure("shop/coin", [](PixelCanvas& c) {
    c.FillCircle({48, 52}, 40, kShadow);
    c.FillCircle({48, 48}, 40, {214, 140, 20, 255});
    c.FillCircle({48, 48}, 32, {255, 206, 60, 255});
    c.StrokeCircle({48, 48}, 24, 4, {214, 140, 20, 255});
    c.FillEllipse({36, 32}, {10, 6}, kShine);
  });
}

std::string Heart() {
  return Ensure("shop/heart", [](PixelCanvas& c) {
    // The same shape is painted twice: the dark copy, 4 lower, acts as the shadow and puts its tip
    // at y = 92.
    auto heart = [&](float dy, Color col) {
      c.FillCircle({30, 34 + dy}, 22, col);
      c.FillCircle({66, 34 + dy}, 22, col);
      c.FillPolygon({{9, 42 + dy}, {87, 42 + dy}, {48, 88 + dy}}, col);
    };
    heart(4, {120, 20, 40, 255});
    heart(0, {232, 52, 76, 255});
    c.FillEllipse({28, 26}, {9, 6}, {255, 170, 180, 200});
  });
}

std::string Plus() {
  return Ensure("shop/plus", [](PixelCanvas& c) {
    c.FillCircle({48, 50}, 40, kShadow);
    c.FillCircle({48, 48}, 40, {60, 180, 70, 255});
    c.FillRect({40, 20, 16, 56}, kWhite);
    c.FillRect({20, 40, 56, 16}, kWhite);
  });
}

std::string Check() {
  return Ensure("shop/check", [](PixelCanvas& c) {
    c.FillCircle({48, 50}, 40, kShadow);
    c.FillCircle({48, 48}, 40, {60, 170, 230, 255});
    c.DrawLine({26, 50}, {42, 66}, 12, kWhite);
    c.DrawLine({42, 66}, {72, 30}, 12, kWhite);
  });
}

// The enum's number is part of the name, so types that share the Infinity picture through default
// still get separate sprites. None registers a canvas with nothing drawn on it, which gives a row
// a valid icon name before it has an offer.
std::string Boost(BoostType type) {
  const std::string name = "shop/boost/" + std::to_string(static_cast<int>(type));
  switch (type) {
    case BoostType::ExtraMoves: return Ensure(name, Moves);
    case BoostType::Stripes: return Ensure(name, Stripes);
    case BoostType::ExtraTime: return Ensure(name, Clock);
    case BoostType::Bomb: return Ensure(name, Bomb);
    case BoostType::Colorful_bomb: return Ensure(name, Rainbow);
    case BoostType::Shovel: return Ensure(name, Shovel);
    case BoostType::SameColor: return Ensure(name, Drop);
    case BoostType::None: return Ensure(name, [](PixelCanvas&) {});
    default: return Ensure(name, Infinity);
  }
}

}  // namespace KelvraMatch::ShopSprites
