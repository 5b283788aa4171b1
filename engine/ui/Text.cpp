#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"

namespace kelvra {

void Text::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  Engine::RequestRedraw();
}

void Text::SetStyle(const TextStyle& style) {
  style_ = style;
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
  TextStyle s = style_;
  // Text follows the node's scale (tweens swell labels with their buttons).
  const float scale = std::fabs(ctx.scale.y);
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
  at({}, color_.WithAlpha(255));
}

}  // namespace kelvra
