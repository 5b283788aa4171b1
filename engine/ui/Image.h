#pragma once
#include <string>

#include "engine/gfx/Graphic.h"
#include "engine/gfx/PixelCanvas.h"
#include "engine/gfx/Sprites.h"

namespace kelvra {

// A picture filling its node's rectangle: a named sprite, a texture, or (with neither) a plain
// rectangle in the tint colour. Optional: keep the picture's aspect ratio inside the rectangle, or
// draw it 9-sliced (corners kept, edges and centre stretched) for panels of any size.
class Image : public Graphic {
 public:
  KELVRA_CLONEABLE(Image)
  Image() = default;
  explicit Image(std::string spriteName) : sprite_(std::move(spriteName)) {}

  void SetSprite(std::string name);
  const std::string& sprite() const { return sprite_; }
  void SetTexture(TextureId id);
  TextureId texture() const { return texture_; }
  bool preserveAspect = false;

  // Registers a sprite that can be drawn 9-sliced: borderPx of each edge stays unscaled.
  static void RegisterSliced(const std::string& name, PixelCanvas canvas, int borderPx);
  // Draw this image's sprite 9-sliced (it must have been registered with RegisterSliced).
  void SetSliced(bool sliced);
  bool sliced() const { return sliced_; }

  void Draw(Renderer& renderer, const DrawContext& ctx) override;
  std::size_t ContentKey() const override;

  // The texture this image draws for a rectangle of the given size (0: a plain rectangle).
  TextureId ResolveTexture(Vec2 sizePx);

 private:
  std::string sprite_;
  TextureId texture_ = 0;
  bool sliced_ = false;
};

// Scales a sliced source to an exact size: corners copied, edges and centre stretched.
PixelCanvas ComposeNineSlice(const PixelCanvas& source, int borderPx, int width, int height);

}  // namespace kelvra
