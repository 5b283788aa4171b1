#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/Engine.h"
#include "engine/core/Node.h"
#include "engine/gfx/Fonts.h"
#include "engine/gfx/RenderScene.h"

namespace kelvra {
namespace {

// A single line may overhang its box by a little: its height includes the band above the capitals
// that plain text never reaches. A block of several lines may not: centred in its box, it would
// stick out at both ends (a wrapped button label then crosses the button's border).
float HeightSlack(const TextStyle& s, float blockHeight) {
  const float line = LineHeightPx(Fonts::Make().Get(s.sizePx, s.bold), s.sizePx);
  return blockHeight > line * 1.5f ? 0.0f : 0.2f * static_cast<float>(s.sizePx);
}

// The widest single word, which wrapping cannot make narrower.
float WidestWord(std::string_view utf8, const TextStyle& s) {
  float widest = 0;
  std::size_t start = 0;
  // Spaces in a row give end == start and are skipped. After the last word start becomes size + 1,
  // which ends the loop.
  while (start <= utf8.size()) {
    std::size_t end = utf8.find_first_of(" \n", start);
    if (end == std::string_view::npos) end = utf8.size();
    if (end > start) {
      TextStyle one = s;
      one.wrap = false;
      widest = std::max(widest, MeasureTextBlock(utf8.substr(start, end - start), one, 0).x);
    }
    start = end + 1;
  }
  return widest;
}

// Glyphs rasterised at the window's scale (hinted at a smaller or larger size) come out up to
// about 1 % wider than laid out: fitting keeps 2 % of room.
bool Fits(std::string_view utf8, const TextStyle& s, Vec2 box) {
  const float room = box.x * 0.98f - 1;
  const Vec2 size = MeasureTextBlock(utf8, s, room);
  if (size.x > room || size.y > box.y + HeightSlack(s, size.y)) return false;
  return !s.wrap || WidestWord(utf8, s) <= room;
}

}  // namespace

TextStyle FitTextStyle(std::string_view utf8, const TextStyle& style, Vec2 box, float minScale) {
  if (utf8.empty() || box.x <= 0 || box.y <= 0 || Fits(utf8, style, box)) return style;
  const int smallest = std::max(8, static_cast<int>(std::lround(style.sizePx * minScale)));
  TextStyle s = style;
  if (!style.wrap) {
    // A one-line style (a button, a title) stays on one line if a little smaller will do.
    s.wrap = false;
    const int oneLine = std::max(smallest, static_cast<int>(std::lround(style.sizePx * 0.75f)));
    for (int px = style.sizePx; px >= oneLine; px -= px > 40 ? 2 : 1) {
      s.sizePx = px;
      if (Fits(utf8, s, box)) return s;
    }
  }
  for (int px = style.sizePx; px >= smallest; px -= px > 40 ? 2 : 1) {
    s.sizePx = px;
    if (!style.wrap) {
      s.wrap = false;
      if (Fits(utf8, s, box)) return s;
    }
    s.wrap = true;
    if (Fits(utf8, s, box)) return s;
  }
  s.sizePx = smallest;
  return s;
}

std::string TextOverflow(std::string_view utf8, const TextStyle& style, Vec2 box) {
  if (utf8.empty() || box.x <= 0 || box.y <= 0) return "";
  const Vec2 size = MeasureTextBlock(utf8, style, box.x);
  char line[200];
  if (style.wrap && WidestWord(utf8, style) > box.x + 0.5f) {
    std::snprintf(line, sizeof line, "a word %.0f px wide in a box %.0f px wide", WidestWord(utf8, style), box.x);
    return line;
  }
  if (size.x > box.x + 0.5f || size.y > box.y + HeightSlack(style, size.y)) {
    std::snprintf(line, sizeof line, "%.0f x %.0f px at %d px in a box of %.0f x %.0f", size.x, size.y, style.sizePx,
                  box.x, box.y);
    return line;
  }
  return "";
}

std::string TextsOutOfTheirBoxes(Node& root) {
  std::string found;
  for (const DrawItem& item : CollectDrawList(root)) {
    const auto* text = dynamic_cast<const Text*>(item.graphic);
    if (!text) continue;
    const float sx = std::fabs(item.ctx.scale.x), sy = std::fabs(item.ctx.scale.y);
    if (sx < 1e-6f || sy < 1e-6f) continue;
    const std::string why = text->Overflow({item.ctx.rect.w / sx, item.ctx.rect.h / sy});
    if (why.empty()) continue;
    if (!found.empty()) found += "; ";
    found += text->node().Path() + " \"" + text->text() + "\": " + why;
  }
  return found;
}

TextStyle Text::FittedStyle(Vec2 box) const {
  if (fitBox_.x != box.x || fitBox_.y != box.y || fitText_ != text_ || fitFor_.sizePx != style_.sizePx ||
      fitFor_.bold != style_.bold || fitFor_.wrap != style_.wrap) {
    fitText_ = text_;
    fitFor_ = style_;
    fitBox_ = box;
    fitted_ = FitTextStyle(text_, style_, box, minScale);
  }
  TextStyle s = style_;  // colour and alignment as set now
  s.sizePx = fitted_.sizePx;
  s.wrap = fitted_.wrap;
  return s;
}

std::string Text::Overflow(Vec2 box) const { return TextOverflow(text_, FittedStyle(box), box); }

void Text::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  Engine::RequestRedraw();
}

void Text::SetStyle(const TextStyle& style) {
  style_ = style;
  // Draw takes the text's colour from color_, not from style_.
  color_ = style.color;
  Engine::RequestRedraw();
}

void Text::SetSize(int sizePx) {
  style_.sizePx = sizePx;
  Engine::RequestRedraw();
}

void Text::Draw(Renderer& renderer, const DrawContext& ctx) {
  if (text_.empty()) return;
  const float alpha = Clamp01(ctx.alpha) * (color_.a / 255.0f);
  if (alpha <= 0) return;
  // Text follows the node's scale (tweens swell labels with their buttons); it is fitted to the
  // unscaled box, so a swelling button does not change the size its label was fitted to.
  const float scale = std::fabs(ctx.scale.y);
  // A scale near 0 counts as 1, to avoid dividing by it. At scale 1.5 a rectangle 300 wide is
  // fitted as 200, and a fitted size of 40 px is then drawn at 60.
  const float sx = std::fabs(ctx.scale.x) > 1e-6f ? std::fabs(ctx.scale.x) : 1, sy = scale > 1e-6f ? scale : 1;
  TextStyle s = FittedStyle({ctx.rect.w / sx, ctx.rect.h / sy});
  if (scale > 0 && std::fabs(scale - 1) > 1e-3f) s.sizePx = std::max(1, static_cast<int>(std::lround(s.sizePx * scale)));
  auto withAlpha = [alpha](Color c) { return c.WithAlpha(static_cast<unsigned char>(std::lround(c.a * alpha))); };
  auto at = [&](Vec2 offset, Color c) {
    TextStyle layer = s;
    layer.color = withAlpha(c);
    Rect box = ctx.rect;
    box.x += offset.x;
    box.y += offset.y;
    renderer.DrawText(text_, box, layer);
  };
  if (shadowColor.a > 0) at(shadowOffset * (scale > 0 ? scale : 1), shadowColor);
  if (outlineColor.a > 0 && outlinePx > 0) {
    const float o = outlinePx * (scale > 0 ? scale : 1);
    for (Vec2 d : {Vec2{-o, 0}, Vec2{o, 0}, Vec2{0, -o}, Vec2{0, o}, Vec2{-o, -o}, Vec2{o, o}, Vec2{-o, o}, Vec2{o, -o}})
      at(d, outlineColor);
  }
  // alpha already includes color_.a, so the colour goes in opaque; otherwise an alpha of 128 would
  // be applied twice and come out near 64.
  at({}, color_.WithAlpha(255));
}

std::size_t Text::ContentKey() const {
  std::size_t k = std::hash<std::string>{}(text_);
  k = k * 31 + static_cast<std::size_t>(style_.sizePx) * 8 + (style_.bold ? 1 : 0) + (style_.wrap ? 2 : 0) +
      static_cast<std::size_t>(style_.align) * 4;
  // The outline counts in quarter pixels: 1.5 adds 6.
  k = k * 31 + (static_cast<std::size_t>(outlineColor.a) << 8) + static_cast<std::size_t>(outlinePx * 4);
  k = k * 31 + (static_cast<std::size_t>(shadowColor.a) << 8) + static_cast<std::size_t>(shadowOffset.y * 4);
  // Sets the lowest bit, so the key is never 0.
  return k | 1;
}

}  // namespace kelvra
