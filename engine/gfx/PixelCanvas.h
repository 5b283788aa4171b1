#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace kelvra {

// A software RGBA image for sprites generated at start (pieces, blocks, cages, icons, panels), so
// the game needs no art files. Shapes are anti-aliased and blended over what is there.
class PixelCanvas {
 public:
  PixelCanvas(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }  // width*height*4, RGBA

  void Clear(Color c = Color::Clear());
  void SetPixel(int x, int y, Color c);    // overwrite
  Color GetPixel(int x, int y) const;
  void BlendPixel(int x, int y, Color c, float coverage = 1.0f);

  void FillRect(const Rect& r, Color c);
  void FillRoundRect(const Rect& r, float radius, Color c);
  void StrokeRoundRect(const Rect& r, float radius, float width, Color c);
  void FillCircle(Vec2 center, float radius, Color c);
  void StrokeCircle(Vec2 center, float radius, float width, Color c);
  void FillEllipse(Vec2 center, Vec2 radii, Color c);
  void FillPolygon(const std::vector<Vec2>& points, Color c);   // any simple polygon (even-odd)
  void StrokePolygon(const std::vector<Vec2>& points, float width, Color c);  // closed outline
  void DrawLine(Vec2 a, Vec2 b, float width, Color c);
  // A soft shadow: what `layers` copies of the rounded rectangle grown by 1, 2 ... layers pixels
  // (its radius growing alike), each filled with c, would leave, made in one pass.
  void FillRoundRectShadow(const Rect& r, float radius, int layers, Color c);
  // Vertical gradient inside a rounded rectangle (top colour to bottom colour).
  void FillRoundRectGradient(const Rect& r, float radius, Color top, Color bottom);
  // Regular polygon / star helpers for shape-coded pieces.
  static std::vector<Vec2> RegularPolygon(Vec2 center, float radius, int sides, float rotationDeg = 0);
  static std::vector<Vec2> Star(Vec2 center, float outer, float inner, int points, float rotationDeg = 0);

 private:
  template <typename Distance, typename RowColor>
  void FillConvex(int x0, int y0, int x1, int y1, Distance dist, RowColor rowColor);
  void BlendRun(int x0, int x1, int y, Color c);

  int width_, height_;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace kelvra
