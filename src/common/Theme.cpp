#include "common/Theme.h"

#include <algorithm>
#include <cmath>

#include "engine/gfx/PixelCanvas.h"
#include "engine/gfx/Sprites.h"
#include "engine/io/Preferences.h"
#include "engine/ui/Button.h"
#include "engine/ui/HitArea.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace KelvraMatch::Theme {

using kelvra::Color;
using kelvra::Node;
using kelvra::PixelCanvas;
using kelvra::Rect;
using kelvra::Sprites;
using kelvra::Vec2;

namespace {

struct Gradient {
  Color top, bottom, border;
};

Gradient PanelColors(PanelStyle s) {
  switch (s) {
    case PanelStyle::Warm: return {{255, 200, 110, 255}, {247, 124, 74, 255}, {150, 62, 28, 255}};
    case PanelStyle::Cream: return {{255, 248, 232, 255}, {250, 226, 190, 255}, {214, 160, 110, 255}};
    case PanelStyle::Dark: return {{92, 58, 120, 255}, {52, 30, 76, 255}, {30, 16, 44, 255}};
  }
  return {};
}

Gradient ButtonColors(ButtonStyle s) {
  switch (s) {
    case ButtonStyle::Green: return {{142, 226, 92, 255}, {58, 168, 52, 255}, {30, 100, 32, 255}};
    case ButtonStyle::Orange: return {{255, 196, 84, 255}, {240, 124, 34, 255}, {150, 66, 12, 255}};
    case ButtonStyle::Blue: return {{110, 196, 255, 255}, {40, 112, 220, 255}, {20, 56, 130, 255}};
    case ButtonStyle::Red: return {{255, 128, 118, 255}, {214, 52, 62, 255}, {120, 20, 30, 255}};
    case ButtonStyle::Gray: return {{214, 214, 220, 255}, {150, 150, 162, 255}, {90, 90, 100, 255}};
  }
  return {};
}

// The word becomes part of the sprite name, so each style needs its own; two styles sharing a word
// would share the first one's picture.
const char* StyleName(PanelStyle s) {
  switch (s) {
    case PanelStyle::Warm: return "warm";
    case PanelStyle::Cream: return "cream";
    case PanelStyle::Dark: return "dark";
  }
  return "warm";
}

const char* StyleName(ButtonStyle s) {
  switch (s) {
    case ButtonStyle::Green: return "green";
    case ButtonStyle::Orange: return "orange";
    case ButtonStyle::Blue: return "blue";
    case ButtonStyle::Red: return "red";
    case ButtonStyle::Gray: return "gray";
  }
  return "green";
}

std::string SizeKey(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// A soft shadow: stacked rounded rectangles, faint at the outside.
void SoftShadow(PixelCanvas& c, const Rect& body, float radius, float spread, Vec2 offset, unsigned char alpha) {
  // The opacity is split over the steps by whole division: a spread of 11.2 gives 11 steps, and
  // 120 / 11 leaves 10 for each. The spread is raised to at least one step, which also avoids
  // dividing by zero.
  const int steps = std::max(1, static_cast<int>(spread));
  const Rect r{body.x + offset.x, body.y + offset.y, body.w, body.h};
  c.FillRoundRectShadow(r, radius, steps, Color{0, 0, 0, static_cast<unsigned char>(alpha / steps)});
}

// Blends each channel, alpha included, from a (t = 0) to b (t = 1) and cuts fractions off: 100
// mixed with 0 at 0.2 gives 80.
Color Mix(Color a, Color b, float t) {
  auto m = [t](unsigned char x, unsigned char y) { return static_cast<unsigned char>(x + (y - x) * t); };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

// Rounds to whole pixels, so 219.6 and 220.3 share one sprite, and never goes below 1, so an empty
// rectangle still gives a canvas with a pixel in it.
int Px(float v) { return std::max(1, static_cast<int>(std::lround(v))); }

}  // namespace

// Read from the preferences on every call, so a change takes effect at the next call. A missing
// key means off.
bool ReduceMotion() { return kelvra::Preferences::Instance().GetInt(kReduceMotionKey, 0) != 0; }

void SetReduceMotion(bool on) {
  auto& prefs = kelvra::Preferences::Instance();
  prefs.SetInt(kReduceMotionKey, on ? 1 : 0);
  prefs.Flush();
}

Rect Centered(const Node& parent, Vec2 size, Vec2 offset) {
  Vec2 ps = parent.size();
  // The canvas stands in only when both sides are missing. On the 720 x 1280 canvas a 600 x 400
  // window then lands at (60, 440).
  if (ps.x <= 0 && ps.y <= 0) ps = kelvra::Layout::kCanvasSize;
  return {(ps.x - size.x) / 2 + offset.x, (ps.y - size.y) / 2 + offset.y, size.x, size.y};
}

namespace {
PixelCanvas PanelPicture(PanelStyle style, int w, int h);
}  // namespace

std::string PanelSprite(PanelStyle style, int w, int h) {
  const std::string name = std::string("theme/panel/") + StyleName(style) + "/" + SizeKey(w, h);
  if (Sprites::Has(name)) return name;
  Sprites::RegisterDrawn(name, w, h, [style, w, h] { return PanelPicture(style, w, h); });
  return name;
}

namespace {
PixelCanvas PanelPicture(PanelStyle style, int w, int h) {
  PixelCanvas c(w, h);
  const Gradient g = PanelColors(style);
  const float margin = std::min(14.0f, std::min(w, h) * 0.08f);
  const Rect body{margin, margin * 0.6f, w - 2 * margin, h - 2 * margin};
  const float radius = std::min(40.0f, std::min(body.w, body.h) * 0.2f);
  SoftShadow(c, body, radius, margin * 0.8f, {0, margin * 0.45f}, 120);
  c.FillRoundRect(body, radius, g.border);
  const float bw = std::max(3.0f, std::min(6.0f, radius * 0.2f));
  const Rect inner{body.x + bw, body.y + bw, body.w - 2 * bw, body.h - 2 * bw};
  c.FillRoundRectGradient(inner, radius - bw, g.top, g.bottom);
  // A glossy band across the top and a lighter rim line.
  const Rect gloss{inner.x + bw, inner.y + bw, inner.w - 2 * bw, std::min(inner.h * 0.35f, 70.0f)};
  c.FillRoundRectGradient(gloss, std::max(2.0f, radius - 2 * bw), Color{255, 255, 255, 70}, Color{255, 255, 255, 0});
  c.StrokeRoundRect(inner, radius - bw, 2, Mix(g.top, Color::White(), 0.5f).WithAlpha(150));
  return c;
}
}  // namespace

namespace {
// A button's parts in a w x h sprite: the body (border included) and the border's width.
struct ButtonShape {
  float margin, lip, radius, border;
  Rect body, face;
};
ButtonShape ButtonParts(float w, float h) {
  ButtonShape b{};
  b.margin = std::max(2.0f, h * 0.06f);
  b.lip = std::max(3.0f, h * 0.08f);  // the darker 3D edge below the face
  b.body = {b.margin, b.margin * 0.5f, w - 2 * b.margin, h - 2 * b.margin - b.lip * 0.3f};
  b.radius = std::min(b.body.h * 0.5f, 44.0f);
  b.border = std::max(2.5f, h * 0.045f);
  b.face = {b.body.x + b.border, b.body.y + b.border, b.body.w - 2 * b.border, b.body.h - 2 * b.border};
  return b;
}
}  // namespace

Rect ButtonFace(float w, float h) {
  const ButtonShape b = ButtonParts(w, h);
  const float ends = (b.radius - b.border) * 0.12f;  // the rounded ends narrow the face above and below a line
  return {b.face.x + ends, b.face.y, std::max(1.0f, b.face.w - 2 * ends), b.face.h};
}

std::string ButtonSprite(ButtonStyle style, int w, int h) {
  const std::string name = std::string("theme/button/") + StyleName(style) + "/" + SizeKey(w, h);
  if (Sprites::Has(name)) return name;
  Sprites::RegisterDrawn(name, w, h, [style, w, h] {
    PixelCanvas c(w, h);
    const Gradient g = ButtonColors(style);
    const ButtonShape b = ButtonParts(static_cast<float>(w), static_cast<float>(h));
    const float margin = b.margin, lip = b.lip, radius = b.radius, bw = b.border;
    const Rect body = b.body, face = b.face;
    SoftShadow(c, body, radius, margin, {0, lip}, 90);
    c.FillRoundRect({body.x, body.y + lip, body.w, body.h}, radius, Mix(g.border, Color::Black(), 0.2f));
    c.FillRoundRect(body, radius, g.border);
    c.FillRoundRectGradient(face, radius - bw, g.top, g.bottom);
    // Highlight: a soft white pill over the upper half.
    const Rect shine{face.x + face.h * 0.25f, face.y + face.h * 0.08f, face.w - face.h * 0.5f, face.h * 0.38f};
    c.FillRoundRectGradient(shine, shine.h * 0.5f, Color{255, 255, 255, 150}, Color{255, 255, 255, 20});
    return c;
  });
  return name;
}

std::string FieldSprite(int w, int h) {
  const std::string name = "theme/field/" + SizeKey(w, h);
  if (Sprites::Has(name)) return name;
  PixelCanvas c(w, h);
  const float radius = std::min(h * 0.3f, 24.0f);
  // The 4.0f makes the result a float; a plain int here would be a narrowing conversion, which
  // braces reject.
  const Rect body{2, 2, w - 4.0f, h - 4.0f};
  c.FillRoundRect(body, radius, Color{176, 104, 60, 255});
  const Rect inner{body.x + 3, body.y + 3, body.w - 6, body.h - 6};
  c.FillRoundRectGradient(inner, radius - 3, Color{255, 236, 214, 255}, Color{255, 250, 240, 255});
  // Inset shadow along the top edge.
  c.FillRoundRectGradient({inner.x, inner.y, inner.w, std::min(12.0f, inner.h / 3)}, radius - 3,
                          Color{120, 60, 20, 70}, Color{120, 60, 20, 0});
  Sprites::Register(name, std::move(c));
  return name;
}

// Each sprite has its own check, so repeated calls are cheap. Call this before showing one of
// these sprites by name.
void EnsureSprites() {
  if (!Sprites::Has("theme/spinner")) {
    // Twelve spokes fading around the circle.
    PixelCanvas c(128, 128);
    for (int i = 0; i < 12; ++i) {
      // Steps of 30 degrees, clockwise from the top, since y grows downwards: i = 3 points right.
      const float a = i * 3.14159265f / 6;
      const Vec2 dir{std::sin(a), -std::cos(a)};
      // Runs from 40 for the first spoke to 255 for the last. Multiplying before dividing keeps
      // the whole-number steps even.
      const auto alpha = static_cast<unsigned char>(40 + 215 * i / 11);
      c.DrawLine(Vec2{64, 64} + dir * 30, Vec2{64, 64} + dir * 54, 12, Color{255, 255, 255, alpha});
    }
    Sprites::Register("theme/spinner", std::move(c));
  }
  if (!Sprites::Has("theme/checkbox")) {
    PixelCanvas c(64, 64);
    c.FillRoundRect({2, 2, 60, 60}, 14, Color{176, 104, 60, 255});
    c.FillRoundRectGradient({6, 6, 52, 52}, 11, Color{255, 250, 240, 255}, Color{255, 230, 200, 255});
    Sprites::Register("theme/checkbox", std::move(c));
  }
  if (!Sprites::Has("theme/check")) {
    PixelCanvas c(64, 64);
    c.DrawLine({14, 34}, {27, 47}, 10, Color{58, 168, 52, 255});
    c.DrawLine({27, 47}, {52, 16}, 10, Color{58, 168, 52, 255});
    Sprites::Register("theme/check", std::move(c));
  }
  if (!Sprites::Has("theme/alert")) {
    // A warning badge: orange circle with a white "!".
    PixelCanvas c(128, 128);
    // The shadow is the badge's own circle moved down 4 pixels, so it must come first. The smaller
    // orange circle later leaves a 6 pixel brown rim.
    c.FillCircle({64, 68}, 58, Color{0, 0, 0, 60});
    c.FillCircle({64, 64}, 58, Color{150, 62, 28, 255});
    c.FillCircle({64, 64}, 52, Color{255, 160, 60, 255});
    c.FillEllipse({64, 44}, {38, 20}, Color{255, 255, 255, 60});
    c.DrawLine({64, 32}, {64, 74}, 14, Color::White());
    c.FillCircle({64, 94}, 8, Color::White());
    Sprites::Register("theme/alert", std::move(c));
  }
}

Node& Panel(Node& parent, const std::string& name, const Rect& rect, PanelStyle style) {
  Node& n = parent.AddChild(name);
  kelvra::Layout::Place(n, rect);
  auto& img = n.AddComponent<kelvra::Image>(PanelSprite(style, Px(rect.w), Px(rect.h)));
  img.raycastTarget = true;
  return n;
}

kelvra::Button& Button(Node& parent, const std::string& name, const std::string& label, const Rect& rect,
                       ButtonStyle style) {
  Node& n = parent.AddChild(name);
  kelvra::Layout::Place(n, rect);
  auto& img = n.AddComponent<kelvra::Image>(ButtonSprite(style, Px(rect.w), Px(rect.h)));
  img.raycastTarget = true;
  auto& button = n.AddComponent<kelvra::Button>();
  kelvra::TextStyle ts;
  ts.sizePx = std::min(kButtonPx, std::max(16, static_cast<int>(rect.h * 0.42f)));
  ts.bold = true;
  ts.color = kTextLight;
  Node& t = n.AddChild("Text");
  // The label's box is the button's face (inside its border, a little above the 3D lip, clear of
  // the rounded ends), so a label that fits its box never crosses the border.
  kelvra::Layout::Place(t, ButtonFace(rect.w, rect.h));
  auto& text = t.AddComponent<kelvra::Text>(label, ts);
  text.shadowColor = Color{0, 0, 0, 110};
  text.shadowOffset = {0, 3};
  return button;
}

kelvra::Text& Label(Node& parent, const std::string& name, const std::string& text, const Rect& rect, int sizePx,
                    Color color, kelvra::TextAlign align) {
  Node& n = parent.AddChild(name);
  kelvra::Layout::Place(n, rect);
  kelvra::TextStyle ts;
  ts.sizePx = sizePx;
  ts.color = color;
  ts.align = align;
  ts.wrap = true;
  auto& t = n.AddComponent<kelvra::Text>(text, ts);
  // Compares the exact colour: text in some other light shade gets no shadow from here.
  if (color == kTextLight) {
    t.shadowColor = kTextShadow;
    t.shadowOffset = {0, 2};
  }
  return t;
}

// Unlike Label, this leaves wrapping and alignment at the TextStyle defaults.
kelvra::Text& Title(Node& parent, const std::string& name, const std::string& text, const Rect& rect, int sizePx) {
  Node& n = parent.AddChild(name);
  kelvra::Layout::Place(n, rect);
  kelvra::TextStyle ts;
  ts.sizePx = sizePx;
  ts.color = kTextLight;
  ts.bold = true;
  auto& t = n.AddComponent<kelvra::Text>(text, ts);
  t.outlineColor = kOutline;
  t.outlinePx = 3;
  t.shadowColor = Color{60, 20, 6, 140};
  t.shadowOffset = {0, 5};
  return t;
}

kelvra::InputField& InputField(Node& parent, const std::string& name, const std::string& placeholder,
                               const Rect& rect, bool password) {
  Node& n = parent.AddChild(name);
  kelvra::Layout::Place(n, rect);
  auto& f = n.AddComponent<kelvra::InputField>();
  f.backgroundSprite = FieldSprite(Px(rect.w), Px(rect.h));
  f.placeholder = placeholder;
  f.password = password;
  // Held between 16 and kBodyPx: a 72 pixel field gets 32.
  f.style.sizePx = std::min(kBodyPx, std::max(16, static_cast<int>(rect.h * 0.45f)));
  f.style.color = kTextDark;
  f.placeholderColor = Color{150, 110, 90, 200};
  f.caretColor = Color{200, 80, 30, 255};
  return f;
}

kelvra::Toggle& Toggle(Node& parent, const std::string& name, const std::string& label, const Rect& rect,
                       bool isOn) {
  // Registers the box and check mark sprites that the images below refer to by name.
  EnsureSprites();
  Node& n = parent.AddChild(name);
  kelvra::Layout::Place(n, rect);
  // The whole row takes the tap, not only the box.
  n.AddComponent<kelvra::HitArea>();
  const float box = rect.h;
  Node& bg = n.AddChild("Background");
  kelvra::Layout::Place(bg, {0, 0, box, box});
  bg.AddComponent<kelvra::Image>("theme/checkbox");
  Node& mark = bg.AddChild("Checkmark");
  kelvra::Layout::Place(mark, {box * 0.1f, box * 0.1f, box * 0.8f, box * 0.8f});
  mark.AddComponent<kelvra::Image>("theme/check");
  // The label takes what the square box and a 16 pixel gap leave: a 400 x 60 row gives it x = 76
  // and width 324. A row too narrow gives width 0 instead of a negative one.
  Label(n, "Label", label, {box + 16, 0, std::max(0.0f, rect.w - box - 16), rect.h}, kBodyPx, kTextDark,
        kelvra::TextAlign::Left);
  auto& t = n.AddComponent<kelvra::Toggle>();
  // A plain pointer, so the mark must not be removed while the toggle is in use.
  t.checkmark = &mark;
  t.SetIsOn(isOn, false);
  // Sets the mark directly, so it matches isOn from the start without relying on SetIsOn.
  mark.SetActive(isOn);
  return t;
}

kelvra::ScrollList& ScrollList(Node& parent, const std::string& name, const Rect& rect) {
  // Create takes a position and a size in place of a rectangle, so the rectangle is converted
  // through CenterIn first.
  return kelvra::ScrollList::Create(parent, name, kelvra::Layout::CenterIn(parent, rect), {rect.w, rect.h});
}

kelvra::Image& Image(Node& parent, const std::string& name, const std::string& sprite, const Rect& rect) {
  Node& n = parent.AddChild(name);
  kelvra::Layout::Place(n, rect);
  auto& img = n.AddComponent<kelvra::Image>(sprite);
  // Panel and button sprites are painted at the size of their rectangle; a sprite passed in here
  // can have other proportions.
  img.preserveAspect = true;
  return img;
}

kelvra::Image& Dim(Node& parent, const std::string& name) {
  Node& n = parent.AddChild(name);
  // Covers the whole canvas wherever the parent sits.
  const Vec2 scale = parent.WorldScale();
  n.SetLocalPosition(parent.WorldToLocal(kelvra::Layout::kCanvasSize * 0.5f));
  n.SetSize({kelvra::Layout::kCanvasSize.x / (scale.x != 0 ? std::fabs(scale.x) : 1),
             kelvra::Layout::kCanvasSize.y / (scale.y != 0 ? std::fabs(scale.y) : 1)});
  kelvra::Layout::GrowWithCanvas(n, kelvra::Layout::Grow::Cover);  // a taller canvas too
  auto& img = n.AddComponent<kelvra::Image>();
  img.SetColor(kDim);
  img.raycastTarget = true;
  return img;
}

}  // namespace KelvraMatch::Theme
