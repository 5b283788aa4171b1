#pragma once
#include <string>
#include <string_view>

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

  // Long texts never get cut: when the text does not fit its box at the style's size it wraps
  // between words (if the box has room for more lines) and shrinks, down to minScale of the size.
  // A style that does not wrap first shrinks a little (to 75 %) to stay on one line.
  float minScale = 0.5f;

  // The style the text is drawn with in a box of this size (unscaled canvas pixels).
  TextStyle FittedStyle(Vec2 box) const;
  // Why the text does not fit a box of this size even when fitted ("" when it fits).
  std::string Overflow(Vec2 box) const;

  std::string CurrentText() const override { return text_; }
  void Draw(Renderer& renderer, const DrawContext& ctx) override;
  std::size_t ContentKey() const override;

 private:
  std::string text_;
  TextStyle style_;
  // The last fit, so steady frames measure nothing.
  mutable std::string fitText_;
  mutable TextStyle fitFor_, fitted_;
  mutable Vec2 fitBox_{-1, -1};
};

// Fits a text in a box: the style itself when it fits; for a style that does not wrap, the largest
// size down to 75 % at which it fits on one line; else the largest size (down to minScale) at
// which it fits on one line or wrapped between whole words. The smallest size when none does.
TextStyle FitTextStyle(std::string_view utf8, const TextStyle& style, Vec2 box, float minScale = 0.5f);
// "" when the text in that style fits the box, else what sticks out.
std::string TextOverflow(std::string_view utf8, const TextStyle& style, Vec2 box);
// Every label that would be drawn from root and does not fit its box, as it is drawn (path, text
// and what sticks out, separated by "; "); "" when all fit.
std::string TextsOutOfTheirBoxes(Node& root);

}  // namespace kelvra
