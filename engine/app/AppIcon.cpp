/*
 * Paints tile, sheen, star and outline in that order, each over the last.
 */
#include "engine/app/AppIcon.h"

namespace kelvra {

PixelCanvas AppIcon(int sizePx) {
  // Shapes are laid out on a 64-unit grid: at 128 pixels k is 2.
  const float k = static_cast<float>(sizePx) / 64.0f;
  PixelCanvas icon(sizePx, sizePx);
  icon.FillRoundRectGradient({2 * k, 2 * k, 60 * k, 60 * k}, 14 * k, {124, 77, 255, 255}, {64, 30, 140, 255});
  icon.FillEllipse({32 * k, 16 * k}, {22 * k, 8 * k}, Color{255, 255, 255, 40});
  const auto star = PixelCanvas::Star({32 * k, 34 * k}, 22 * k, 10 * k, 5);
  icon.FillPolygon(star, {255, 206, 64, 255});
  icon.StrokePolygon(star, 2 * k, {190, 110, 20, 255});
  return icon;
}

}  // namespace kelvra
