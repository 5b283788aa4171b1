/*
 * Draws the board's pictures in code on small pixel canvases and registers them by name, so that
 * other code can refer to a picture by a string. EnsureBoardSprites does the drawing once, while
 * PieceSprite, IngredientSprite and LayerSprite only build or look up names. The piece and
 * ingredient names they build must stay in step with the registered ones. Within a picture the
 * order of the calls matters, since later shapes cover earlier ones. WorldLabel stands apart from
 * this and attaches an outlined text to a node.
 */
#include "board/BoardSprites.h"
#include "board/SquareKinds.h"

#include <cmath>
#include <vector>

#include "engine/gfx/PixelCanvas.h"
#include "engine/gfx/Sprites.h"
#include "engine/core/Node.h"
#include "engine/ui/Text.h"

namespace KelvraMatch {
namespace {

using kelvra::Color;
using kelvra::PixelCanvas;
using kelvra::Rect;
using kelvra::Vec2;

// Side of a picture in pixels. Only the stripe arrow (48) and the dot (32) use another size; kC is
// the centre, 48.
constexpr int kPx = 96;
constexpr float kC = kPx * 0.5f;

// The index is the colour number, and DrawShape picks the outline from the same number, so a
// reordered table would give the shapes other colours.
const Color kColors[6] = {
    {232, 62, 72, 255},    // red circle
    {48, 132, 236, 255},   // blue rounded square
    {70, 196, 84, 255},    // green triangle
    {250, 204, 44, 255},   // yellow diamond
    {164, 84, 220, 255},   // purple hexagon
    {252, 138, 36, 255},   // orange star
};

// Blends each channel, alpha included, in a straight line from a (t = 0) to b (t = 1). Nothing is
// clamped, so t must stay within 0 to 1. Red 232 mixed with black at 0.45 gives 232 - 104.4 =
// 127.6, rounded to 128.
Color Mix(Color a, Color b, float t) {
  auto m = [t](unsigned char x, unsigned char y) {
    return static_cast<unsigned char>(std::lround(x + (y - x) * t));
  };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

// Corner points for colours 2 to 5. The factors on r differ per shape to even out how large they
// look beside the circle. Colours 0 and 1 return an empty list because DrawShape and StrokeShape
// draw them with their own calls.
std::vector<Vec2> ShapeOf(int color, float r) {
  const Vec2 c{kC, kC};
  switch (color) {
    case 1: return {};  // drawn as a rounded square
    case 2: return PixelCanvas::RegularPolygon(c + Vec2{0, r * 0.12f}, r * 1.12f, 3, 0);
    case 3: return PixelCanvas::RegularPolygon(c, r * 1.08f, 4, -90);
    case 4: return PixelCanvas::RegularPolygon(c, r * 1.02f, 6, 0);
    case 5: return PixelCanvas::Star(c, r * 1.12f, r * 0.55f, 5, -90);
    default: return {};
  }
}

// Expects a colour from 0 to 5; a higher number would reach FillPolygon with no points. The
// square's side is 1.75 r, so r = 38 gives 66.5 pixels with corners of 13.3.
void DrawShape(PixelCanvas& pc, int color, float r, Color fill) {
  const Vec2 c{kC, kC};
  if (color == 0) {
    pc.FillCircle(c, r, fill);
  } else if (color == 1) {
    pc.FillRoundRect(Rect::FromCenter(c, {r * 1.75f, r * 1.75f}), r * 0.35f, fill);
  } else {
    pc.FillPolygon(ShapeOf(color, r), fill);
  }
}

// Uses the same cases and proportions as DrawShape, so that the line follows the body's edge.
// Change both together.
void StrokeShape(PixelCanvas& pc, int color, float r, float w, Color stroke) {
  const Vec2 c{kC, kC};
  if (color == 0) {
    pc.StrokeCircle(c, r, w, stroke);
  } else if (color == 1) {
    pc.StrokeRoundRect(Rect::FromCenter(c, {r * 1.75f, r * 1.75f}), r * 0.35f, w, stroke);
  } else {
    pc.StrokePolygon(ShapeOf(color, r), w, stroke);
  }
}

// A piece: dark outline, body, lighter top half and a glint, so it reads as a glossy gem.
PixelCanvas Piece(int color, bool selected) {
  PixelCanvas pc(kPx, kPx);
  const Color base = kColors[color % 6];
  const Color dark = Mix(base, Color::Black(), 0.45f);
  const Color light = Mix(base, Color::White(), selected ? 0.55f : 0.35f);
  const float r = 38;
  // The dark shape is 3 pixels larger and is drawn first; the body then covers its middle and
  // leaves the rim.
  DrawShape(pc, color, r + 3, dark);
  DrawShape(pc, color, r, selected ? Mix(base, Color::White(), 0.2f) : base);
  // upper shine
  PixelCanvas shine(kPx, kPx);
  // The shine gets its own canvas because it is cut off at a row and moved before it is blended
  // over the body.
  DrawShape(shine, color, r * 0.72f, light.WithAlpha(150));
  for (int y = 0; y < kPx; ++y)
    for (int x = 0; x < kPx; ++x) {
      Color s = shine.GetPixel(x, y);
      // Keeps the rows down to 52 and blends them 6 rows higher, so the shine ends at row 46, just
      // above the centre. The shape is small enough (radius about 27) that y - 6 stays on the
      // canvas for its pixels.
      if (s.a == 0 || y > kC + 4) continue;
      pc.BlendPixel(x, y - 6, s, 1.0f);
    }
  pc.FillEllipse({kC - 12, kC - 16}, {9, 5}, Color{255, 255, 255, 190});
  // The selection line runs at radius 43, outside the dark rim's 41, and comes last so that
  // nothing covers it.
  if (selected) StrokeShape(pc, color, r + 5, 4, Color{255, 255, 255, 230});
  return pc;
}

// Lays three bands over the unselected piece, in the direction given by the flag.
PixelCanvas Striped(int color, bool horizontal) {
  PixelCanvas pc = Piece(color, false);
  const Color band{255, 255, 255, 215};
  for (int i = -1; i <= 1; ++i) {
    // Offsets of -16, 0 and 16 put the bands at 32, 48 and 64, running from 14 to 82.
    const float o = i * 16.0f;
    if (horizontal)
      pc.DrawLine({14, kC + o}, {kPx - 14.0f, kC + o}, 5, band);
    else
      pc.DrawLine({kC + o, 14}, {kC + o, kPx - 14.0f}, 5, band);
  }
  return pc;
}

// A 60 pixel frame and one upright ribbon over the ordinary piece, so colour and shape remain
// visible around them.
PixelCanvas Package(int color) {
  PixelCanvas pc = Piece(color, false);
  pc.StrokeRoundRect(Rect::FromCenter({kC, kC}, {60, 60}), 10, 5, Color{255, 255, 255, 220});
  pc.DrawLine({kC, 18}, {kC, kPx - 18.0f}, 5, Color{255, 255, 255, 220});
  return pc;
}

// The body's centre is 6 pixels below the middle to leave room for the cap and the fuse, whose tip
// is at row 4. The piece colour shows only in the inner disc, darkened by a quarter; the shape is
// a circle for all colours.
PixelCanvas Bomb(int color) {
  PixelCanvas pc(kPx, kPx);
  const Color base = kColors[color % 6];
  pc.FillCircle({kC, kC + 6}, 36, Color{30, 30, 40, 255});
  pc.FillCircle({kC, kC + 6}, 31, Mix(base, Color::Black(), 0.25f));
  pc.FillEllipse({kC - 11, kC - 6}, {9, 6}, Color{255, 255, 255, 150});
  pc.FillRoundRect(Rect::FromCenter({kC + 14, kC - 28}, {16, 14}), 3, Color{80, 80, 90, 255});
  pc.DrawLine({kC + 18, kC - 34}, {kC + 28, kC - 44}, 4, Color{200, 160, 90, 255});
  return pc;
}

PixelCanvas Choco() {
  PixelCanvas pc(kPx, kPx);
  pc.FillCircle({kC, kC}, 38, Color{92, 52, 28, 255});
  for (int i = 0; i < 6; ++i) {
    // Steps of 60 degrees on a circle of radius 22, one dot for each of the six piece colours.
    const float a = i * 3.14159f / 3;
    pc.FillCircle({kC + std::cos(a) * 22, kC + std::sin(a) * 22}, 7, kColors[i]);
  }
  pc.FillCircle({kC, kC}, 9, Color::White());
  return pc;
}

// The remainder by 4 picks both the tint and the drawing. kind must not be negative, as a negative
// remainder would index before the table; EnsureBoardSprites passes 0 to 3.
PixelCanvas Ingredient(int kind) {
  PixelCanvas pc(kPx, kPx);
  const Color shells[4] = {{196, 120, 64, 255}, {236, 90, 120, 255}, {120, 200, 220, 255}, {240, 220, 150, 255}};
  const Color s = shells[kind % 4];
  switch (kind % 4) {
    case 0:  // acorn
      pc.FillEllipse({kC, kC + 8}, {26, 30}, s);
      pc.FillRoundRect(Rect::FromCenter({kC, kC - 18}, {62, 22}), 10, Color{110, 70, 40, 255});
      break;
    case 1:  // cherry
      pc.FillCircle({kC - 14, kC + 14}, 18, s);
      pc.FillCircle({kC + 14, kC + 10}, 18, s);
      pc.DrawLine({kC - 12, kC - 2}, {kC + 4, kC - 34}, 4, Color{60, 130, 50, 255});
      pc.DrawLine({kC + 12, kC - 6}, {kC + 4, kC - 34}, 4, Color{60, 130, 50, 255});
      break;
    case 2:  // pearl
      pc.FillCircle({kC, kC}, 32, s);
      pc.FillCircle({kC - 10, kC - 10}, 10, Color{255, 255, 255, 200});
      break;
    default:  // crown
      // Seven points: the two lower corners, three tips and the two notches between them.
      pc.FillPolygon({{kC - 34, kC + 22}, {kC - 34, kC - 18}, {kC - 16, kC}, {kC, kC - 30}, {kC + 16, kC},
                      {kC + 34, kC - 18}, {kC + 34, kC + 22}},
                     s);
      break;
  }
  // The arrow says: bring me down.
  pc.FillPolygon({{kC - 10, kPx - 20.0f}, {kC + 10, kPx - 20.0f}, {kC, kPx - 6.0f}}, Color{255, 255, 255, 230});
  return pc;
}

// alt picks the darker of the two shades. The one pixel inset leaves a thin gap between
// neighbouring tiles.
PixelCanvas SquareTile(bool alt) {
  PixelCanvas pc(kPx, kPx);
  const Color a = alt ? Color{58, 72, 120, 235} : Color{72, 90, 146, 235};
  pc.FillRoundRect({1, 1, kPx - 2.0f, kPx - 2.0f}, 8, a);
  pc.StrokeRoundRect({1, 1, kPx - 2.0f, kPx - 2.0f}, 8, 2, Color{255, 255, 255, 28});
  return pc;
}

// Both versions are translucent, so what lies behind shows through. The second is more opaque
// (alpha 220 against 190) and has two extra streaks to tell it apart.
PixelCanvas BlockLayerPic(bool second) {
  PixelCanvas pc(kPx, kPx);
  const Color top = second ? Color{150, 220, 255, 220} : Color{120, 200, 250, 190};
  const Color bottom = second ? Color{70, 150, 220, 220} : Color{60, 130, 200, 190};
  pc.FillRoundRectGradient({3, 3, kPx - 6.0f, kPx - 6.0f}, 10, top, bottom);
  pc.StrokeRoundRect({3, 3, kPx - 6.0f, kPx - 6.0f}, 10, 3, Color{230, 250, 255, 220});
  if (second) {
    pc.DrawLine({18, 28}, {40, 16}, 3, Color{255, 255, 255, 200});
    pc.DrawLine({56, 80}, {80, 64}, 3, Color{255, 255, 255, 200});
  }
  return pc;
}

// The space between the bars stays transparent, so a piece behind the cage can still be seen.
PixelCanvas Cage() {
  PixelCanvas pc(kPx, kPx);
  const Color bar{200, 210, 225, 235};
  pc.StrokeRoundRect({4, 4, kPx - 8.0f, kPx - 8.0f}, 8, 6, bar);
  for (int i = 1; i <= 3; ++i) {
    // Divides the inner 88 pixels into quarters: the bars lie at 26, 48 and 70, both across and
    // down.
    const float p = 4 + i * (kPx - 8.0f) / 4;
    pc.DrawLine({p, 6}, {p, kPx - 6.0f}, 5, bar);
    pc.DrawLine({6, p}, {kPx - 6.0f, p}, 5, bar);
  }
  return pc;
}

// A brick pattern of two rows. The upper row has its joint at 48 and the lower row at 24 and 72,
// so the joints are staggered. The second version is darker and gets a heavy rim.
PixelCanvas Solid(bool second) {
  PixelCanvas pc(kPx, kPx);
  const Color top = second ? Color{170, 120, 80, 255} : Color{196, 150, 100, 255};
  const Color bottom = second ? Color{110, 70, 40, 255} : Color{140, 96, 60, 255};
  pc.FillRoundRectGradient({3, 3, kPx - 6.0f, kPx - 6.0f}, 8, top, bottom);
  const Color mortar{90, 60, 36, 255};
  pc.DrawLine({6, kC}, {kPx - 6.0f, kC}, 3, mortar);
  pc.DrawLine({kC, 6}, {kC, kC}, 3, mortar);
  pc.DrawLine({kC / 2, kC}, {kC / 2, kPx - 6.0f}, 3, mortar);
  pc.DrawLine({kC * 1.5f, kC}, {kC * 1.5f, kPx - 6.0f}, 3, mortar);
  if (second) pc.StrokeRoundRect({3, 3, kPx - 6.0f, kPx - 6.0f}, 8, 5, Color{70, 40, 20, 255});
  return pc;
}

PixelCanvas Undestroyable() {
  PixelCanvas pc(kPx, kPx);
  pc.FillRoundRectGradient({3, 3, kPx - 6.0f, kPx - 6.0f}, 8, Color{150, 156, 170, 255}, Color{84, 90, 104, 255});
  // Four rivets, one 18 pixels in from each corner; the cross drawn afterwards stops short of
  // them.
  for (Vec2 p : {Vec2{18, 18}, Vec2{kPx - 18.0f, 18}, Vec2{18, kPx - 18.0f}, Vec2{kPx - 18.0f, kPx - 18.0f}})
    pc.FillCircle(p, 6, Color{200, 205, 215, 255});
  pc.DrawLine({30, 30}, {kPx - 30.0f, kPx - 30.0f}, 6, Color{60, 64, 76, 255});
  pc.DrawLine({kPx - 30.0f, 30}, {30, kPx - 30.0f}, 6, Color{60, 64, 76, 255});
  return pc;
}

PixelCanvas Thriving() {
  PixelCanvas pc(kPx, kPx);
  pc.FillRoundRect({3, 3, kPx - 6.0f, kPx - 6.0f}, 16, Color{66, 120, 48, 255});
  for (int i = 0; i < 7; ++i) {
    // Seven leaves at 0.9 radians cover 6.3, which is almost exactly one full turn, so the ring
    // closes without a visible gap.
    const float a = i * 0.9f;
    pc.FillEllipse({kC + std::cos(a) * 24, kC + std::sin(a) * 24}, {14, 10}, Color{110, 186, 70, 255});
  }
  pc.FillCircle({kC, kC}, 14, Color{160, 220, 90, 255});
  return pc;
}

PixelCanvas Glow() {
  PixelCanvas pc(kPx, kPx);
  // Twelve faint discs shrink from radius 46 to 24. They overlap more towards the middle, which
  // makes a soft falloff without a gradient call.
  for (int i = 0; i < 12; ++i) pc.FillCircle({kC, kC}, 46 - i * 2.0f, Color{255, 250, 200, 14});
  pc.StrokeCircle({kC, kC}, 42, 4, Color{255, 255, 220, 220});
  return pc;
}

// The fill is faint (alpha 90) and the border strong (200), so the square's contents stay readable
// under it.
PixelCanvas Highlight() {
  PixelCanvas pc(kPx, kPx);
  pc.FillRoundRect({2, 2, kPx - 4.0f, kPx - 4.0f}, 10, Color{255, 240, 150, 90});
  pc.StrokeRoundRect({2, 2, kPx - 4.0f, kPx - 4.0f}, 10, 4, Color{255, 240, 150, 200});
  return pc;
}

PixelCanvas Ring() {
  PixelCanvas pc(kPx, kPx);
  pc.StrokeCircle({kC, kC}, 38, 8, Color{255, 255, 255, 230});
  for (int i = 0; i < 8; ++i) {
    // Eight beads, 45 degrees apart, on a circle of radius 30 that lies inside the ring's 38.
    const float a = i * 3.14159f / 4;
    pc.FillCircle({kC + std::cos(a) * 30, kC + std::sin(a) * 30}, 5, Color{255, 255, 255, 255});
  }
  return pc;
}

PixelCanvas FlowerPic() {
  PixelCanvas pc(kPx, kPx);
  for (int i = 0; i < 6; ++i) {
    const float a = i * 3.14159f / 3;
    pc.FillEllipse({kC + std::cos(a) * 22, kC + std::sin(a) * 22}, {15, 15}, Color{255, 150, 210, 255});
  }
  // Drawn after the petals so that it hides where their inner ends meet.
  pc.FillCircle({kC, kC}, 15, Color{255, 220, 60, 255});
  return pc;
}

// A stripe arrow: a white chevron with a dark rim, pointing along dir (0 up, 1 right, 2 down,
// 3 left in picture space).
PixelCanvas StripeArrow(int dir) {
  constexpr int n = 48;
  PixelCanvas pc(n, n);
  // Turns a point about the centre (24, 24) by dir quarter turns clockwise, with y pointing down.
  // The tip (24, 6) goes to (42, 24) for 1, (24, 42) for 2 and (6, 24) for 3.
  const auto turn = [dir](Vec2 p) {
    const Vec2 d{p.x - 24, p.y - 24};
    switch (dir) {
      case 1: return Vec2{24 - d.y, 24 + d.x};
      case 2: return Vec2{24 - d.x, 24 - d.y};
      case 3: return Vec2{24 + d.y, 24 - d.x};
      default: return p;
    }
  };
  std::vector<Vec2> tri{{24, 6}, {44, 38}, {24, 30}, {4, 38}};
  for (Vec2& p : tri) p = turn(p);
  // The larger dark chevron goes first; the smaller white one on top leaves it visible as the rim.
  pc.FillPolygon(tri, Color{40, 24, 70, 255});
  std::vector<Vec2> inner{{24, 12}, {38, 34}, {24, 27}, {10, 34}};
  for (Vec2& p : inner) p = turn(p);
  pc.FillPolygon(inner, Color{255, 255, 255, 255});
  return pc;
}

// The glow behind a striped piece: a soft white halo (tinted with the piece's colour).
PixelCanvas BombSelectionGlow() {
  PixelCanvas pc(kPx, kPx);
  // Sixteen discs from radius 47 down to 14 build the halo. The picture is plain white so that a
  // tint can colour it.
  for (int i = 0; i < 16; ++i) pc.FillCircle({kC, kC}, 47 - i * 2.2f, Color{255, 255, 255, 12});
  return pc;
}

// The burst of a special piece going off: a bright core fading out to a thin rim.
PixelCanvas Blast() {
  PixelCanvas pc(kPx, kPx);
  // Ten discs from radius 40 down to 4 overlap most at the centre, which gives the bright core.
  for (int i = 0; i < 10; ++i) pc.FillCircle({kC, kC}, 40 - i * 4.0f, Color{255, 255, 255, 30});
  pc.StrokeCircle({kC, kC}, 42, 8, Color{255, 255, 255, 255});
  pc.StrokeCircle({kC, kC}, 33, 4, Color{255, 255, 255, 150});
  return pc;
}

PixelCanvas Dot() {
  PixelCanvas pc(32, 32);
  pc.FillCircle({16, 16}, 14, Color::White());
  return pc;
}

}  // namespace

// A negative number gives white and larger ones wrap by 6, so the 555 that Item gives a chocobomb
// yields entry 3.
kelvra::Color PieceColor(int color) {
  if (color < 0) return Color::White();
  return kColors[color % 6];
}

// Builds the name under which EnsureBoardSprites registered the picture. The double remainder
// keeps negative colours in 0 to 5, so -1 becomes 5. selected matters for ordinary pieces only,
// and a chocobomb's name carries no colour.
std::string PieceSprite(int color, ItemsTypes type, bool selected) {
  const std::string c = std::to_string(((color % 6) + 6) % 6);
  switch (type) {
    case ItemsTypes::VERTICAL_STRIPPED: return "piece/" + c + "/v";
    case ItemsTypes::HORIZONTAL_STRIPPED: return "piece/" + c + "/h";
    case ItemsTypes::PACKAGE: return "piece/" + c + "/pkg";
    case ItemsTypes::CHOCOBOMB: return "piece/choco";
    case ItemsTypes::BOMB: return "piece/" + c + "/bomb";
    default: return "piece/" + c + (selected ? "/sel" : "");
  }
}

// Wraps into 0 to 3, negative numbers included: -1 gives 3.
std::string IngredientSprite(int kind) { return "ingr/" + std::to_string(((kind % 4) + 4) % 4); }

// Falls back to the kind's first picture when it has no second one.
std::string LayerSprite(SquareTypes kind, bool second) {
  const SquareKind& k = KindOf(kind);
  return second && k.secondSprite ? k.secondSprite : k.sprite;
}

void EnsureBoardSprites() {
  using kelvra::Sprites;
  // The first name registered stands for the whole set, so a repeated call returns here without
  // drawing again.
  if (Sprites::Has("board/sq0")) return;
  Sprites::Register("board/sq0", SquareTile(false));
  Sprites::Register("board/sq1", SquareTile(true));
  for (int c = 0; c < 6; ++c) {
    // These suffixes are the ones PieceSprite appends; a change here needs the same change there.
    const std::string p = "piece/" + std::to_string(c);
    Sprites::Register(p, Piece(c, false));
    Sprites::Register(p + "/sel", Piece(c, true));
    Sprites::Register(p + "/h", Striped(c, true));
    Sprites::Register(p + "/v", Striped(c, false));
    Sprites::Register(p + "/pkg", Package(c));
    Sprites::Register(p + "/bomb", Bomb(c));
  }
  Sprites::Register("piece/choco", Choco());
  for (int i = 0; i < 4; ++i) Sprites::Register(IngredientSprite(i), Ingredient(i));
  Sprites::Register("board/block", BlockLayerPic(false));
  Sprites::Register("board/block2", BlockLayerPic(true));
  Sprites::Register("board/cage", Cage());
  Sprites::Register("board/solid", Solid(false));
  Sprites::Register("board/solid2", Solid(true));
  Sprites::Register("board/undestroyable", Undestroyable());
  Sprites::Register("board/thriving", Thriving());
  Sprites::Register("board/glow", Glow());
  Sprites::Register("board/highlight", Highlight());
  Sprites::Register("fx/ring", Ring());
  Sprites::Register("fx/flower", FlowerPic());
  Sprites::Register("fx/dot", Dot());
  // The order must match StripeArrow's dir: up, right, down, left.
  static const char* arrows[4] = {"fx/arrow/up", "fx/arrow/right", "fx/arrow/down", "fx/arrow/left"};
  for (int d = 0; d < 4; ++d) Sprites::Register(arrows[d], StripeArrow(d));
  Sprites::Register("fx/bombselection", BombSelectionGlow());
  Sprites::Register("fx/blast", Blast());
}

kelvra::Text& WorldLabel(kelvra::Node& parent, const std::string& name, const std::string& text, int sizePx,
                         kelvra::Vec2 offset, kelvra::Vec2 boxPx, kelvra::Color color) {
  kelvra::Node& n = parent.AddChild(name);
  const kelvra::Vec2 ws = parent.WorldScale();
  // Undoes the parent's world scale: a parent at 0.5 gives the label 2, together 1. A zero axis
  // uses 1 to avoid dividing by zero. This is worked out once, so later scaling of the parent does
  // show on the label.
  n.SetLocalScale(kelvra::Vec2{ws.x != 0 ? 1 / ws.x : 1, ws.y != 0 ? 1 / ws.y : 1});
  n.SetLocalPosition(offset);
  n.SetSize(boxPx);
  kelvra::TextStyle ts;
  ts.sizePx = sizePx;
  ts.bold = true;
  ts.color = color;
  auto& t = n.AddComponent<kelvra::Text>(text, ts);
  t.outlineColor = kelvra::Color{20, 14, 40, 255};
  t.outlinePx = 2;
  return t;
}

}  // namespace KelvraMatch
