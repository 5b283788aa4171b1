#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/Engine.h"

namespace kelvra {
namespace {

struct SlicedSource {
  PixelCanvas canvas;
  int borderPx;
};
std::map<std::string, SlicedSource>& SlicedSources() {
  thread_local std::map<std::string, SlicedSource> sources;
  return sources;
}

// Maps destination coordinate d in [0, dstLen) to a source coordinate: the first and last `border`
// pixels map one to one, the middle stretches.
int MapAxis(int d, int dstLen, int srcLen, int border) {
  // Limiting the border to half the shorter length keeps the two ends from overlapping. With
  // source 30, destination 100 and border 10, d = 5 gives 5, d = 50 gives 10 + 40 * 10 / 80 = 15,
  // and d = 95 gives 30 - 5 = 25.
  border = std::min(border, std::min(srcLen, dstLen) / 2);
  if (d < border) return d;
  if (d >= dstLen - border) return srcLen - (dstLen - d);
  const int srcMid = srcLen - 2 * border, dstMid = dstLen - 2 * border;
  if (srcMid <= 0 || dstMid <= 0) return std::clamp(d, 0, srcLen - 1);
  const int s = border + static_cast<int>((static_cast<long>(d - border) * srcMid) / dstMid);
  return std::clamp(s, 0, srcLen - 1);
}

}  // namespace

PixelCanvas ComposeNineSlice(const PixelCanvas& source, int borderPx, int width, int height) {
  PixelCanvas out(std::max(1, width), std::max(1, height));
  for (int y = 0; y < out.height(); ++y) {
    const int sy = MapAxis(y, out.height(), source.height(), borderPx);
    for (int x = 0; x < out.width(); ++x)
      out.SetPixel(x, y, source.GetPixel(MapAxis(x, out.width(), source.width(), borderPx), sy));
  }
  return out;
}

void Image::SetSprite(std::string name) {
  if (name == sprite_) return;
  sprite_ = std::move(name);
  Engine::RequestRedraw();
}

void Image::SetTexture(TextureId id) {
  texture_ = id;
  Engine::RequestRedraw();
}

void Image::SetSliced(bool sliced) {
  sliced_ = sliced;
  Engine::RequestRedraw();
}

void Image::RegisterSliced(const std::string& name, PixelCanvas canvas, int borderPx) {
  // This has to come first, since the next line moves the canvas away.
  Sprites::Register(name, canvas);
  SlicedSources().insert_or_assign(name, SlicedSource{std::move(canvas), borderPx});
}

TextureId Image::ResolveTexture(Vec2 sizePx) {
  if (sprite_.empty()) return texture_;
  if (!sliced_) return Sprites::Get(sprite_);
  auto it = SlicedSources().find(sprite_);
  if (it == SlicedSources().end()) return Sprites::Get(sprite_);
  // Rounding lets nearly equal sizes share one composed sprite: 199.6 x 50.2 becomes 200x50.
  const int w = std::max(1, static_cast<int>(std::lround(sizePx.x)));
  const int h = std::max(1, static_cast<int>(std::lround(sizePx.y)));
  // One composed sprite per size, kept for reuse (panels come in few sizes).
  const std::string key = sprite_ + "@" + std::to_string(w) + "x" + std::to_string(h);
  if (!Sprites::Has(key)) Sprites::Register(key, ComposeNineSlice(it->second.canvas, it->second.borderPx, w, h));
  return Sprites::Get(key);
}

void Image::Draw(Renderer& renderer, const DrawContext& ctx) {
  Color tint = color_;
  tint.a = static_cast<unsigned char>(std::lround(tint.a * Clamp01(ctx.alpha)));
  if (tint.a == 0 || ctx.rect.w <= 0 || ctx.rect.h <= 0) return;
  const TextureId id = ResolveTexture({ctx.rect.w, ctx.rect.h});
  if (id == 0) {
    // A named sprite that does not resolve draws nothing; the plain rectangle is for images with
    // no name set.
    if (sprite_.empty()) renderer.FillRect(ctx.rect, tint);
    return;
  }
  Rect dst = ctx.rect;
  if (preserveAspect && !sliced_) {
    const Vec2 src = renderer.TextureSize(id);
    if (src.x > 0 && src.y > 0) {
      // The smaller ratio makes the whole picture fit: a 50x50 texture in a 200x100 rectangle gets
      // s = min(4, 2) = 2 and is drawn 100x100, centred.
      const float s = std::min(dst.w / src.x, dst.h / src.y);
      dst = Rect::FromCenter(ctx.rect.Center(), {src.x * s, src.y * s});
    }
  }
  renderer.DrawTexture(id, dst, tint, ctx.rotationDeg);
}

std::size_t Image::ContentKey() const {
  std::size_t k = std::hash<std::string>{}(sprite_);
  k = k * 31 + static_cast<std::size_t>(texture_);
  // The flags use 2 and 4 because bit 0 is forced to 1 below.
  k = k * 31 + (sliced_ ? 2 : 0) + (preserveAspect ? 4 : 0);
  return k | 1;  // never 0: the picture is known
}

}  // namespace kelvra
