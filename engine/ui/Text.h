#pragma once
#include <string>

#include "engine/gfx/Graphic.h"
#include "engine/gfx/TextSource.h"

namespace kelvra {

// A text label drawn inside its node's rectangle through Renderer::DrawText, with an optional drop
// shadow and outline so it reads on any background.
class Text : public Graphic, public TextSource {
 public:
  KELVRA_CLONEABLE(Text)
  Text() = default;
  explicit Text(std::string text, TextStyle style = {}) : text_(std::move(text)), style_(style) {
    color_ = style_.color;
  }

  const std::string& text() const { return text_; }
  void SetText(std::string text);
  const TextStyle& style() const { return style_; }
  void SetStyle(const TextStyle& style);   // also sets the colour to style.color
  void SetSize(int sizePx);

  // Soft shadow below the text (alpha 0: none) and an outline of outlinePx (0: none).
  Color shadowColor = Color::Clear();
  Vec2 shadowOffset{0, 3};
  Color outlineColor = Color::Clear();
  float outlinePx = 0;

  std::string CurrentText() const override { return text_; }
  void Draw(Renderer& renderer, const DrawContext& ctx) override;

 private:
  std::string text_;
  TextStyle style_;
};

}  // namespace kelvra
