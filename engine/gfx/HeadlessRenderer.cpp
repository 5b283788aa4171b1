/*
 * Counts draw calls and passes them on to a software back end when there is one and rasterizing is
 * on. Raster() makes that choice for frames, clips and draws. Textures are created and destroyed
 * in the back end even while rasterizing is off, so their ids still work once it is turned on.
 */
#include "engine/gfx/HeadlessRenderer.h"

#include "engine/core/Log.h"
#include "engine/gfx/Fonts.h"
#include "engine/gfx/SdlRenderer.h"

namespace kelvra {

HeadlessRenderer::HeadlessRenderer(Mode mode) : mode_(mode) {
  if (mode_ == Mode::Pixels) {
    pixels_ = SdlRenderer::CreateOffscreen(static_cast<int>(kCanvasWidth), static_cast<int>(kCanvasHeight));
    // A back end that failed to start is dropped. From then on the null checks give counting only,
    // although mode() still says Pixels.
    if (!pixels_->ok()) pixels_.reset();
  }
}

HeadlessRenderer::~HeadlessRenderer() {
  // Another renderer may have become current since, and must stay so.
  if (Renderer::Current() == this) Renderer::SetCurrent(nullptr);
}

TextureId HeadlessRenderer::CreateTexture(int width, int height, const std::uint8_t* rgba) {
  if (width <= 0 || height <= 0) return 0;
  Tex t{{static_cast<float>(width), static_cast<float>(height)}, 0};
  if (pixels_) {
    t.backing = pixels_->CreateTexture(width, height, rgba);
    // Returning before nextId_ moves means a failed upload uses up no id; 0 stands for no texture.
    if (!t.backing) return 0;
  }
  const TextureId id = nextId_++;
  textures_[id] = t;
  return id;
}

void HeadlessRenderer::DestroyTexture(TextureId id) {
  auto it = textures_.find(id);
  if (it == textures_.end()) return;
  if (pixels_) pixels_->DestroyTexture(it->second.backing);
  textures_.erase(it);
}

Vec2 HeadlessRenderer::TextureSize(TextureId id) const {
  auto it = textures_.find(id);
  return it == textures_.end() ? Vec2{} : it->second.size;
}

void HeadlessRenderer::BeginFrame(Color clear) {
  ++stats_.frames;
  if (auto* p = Raster()) p->BeginFrame(clear);
}

void HeadlessRenderer::DrawTexture(TextureId id, const Rect& dst, Color tint, float angleDeg) {
  ++stats_.drawCalls;
  ++stats_.textures;
  auto* p = Raster();
  if (!p) return;
  // An unknown id has already been counted above but draws nothing.
  auto it = textures_.find(id);
  if (it != textures_.end()) p->DrawTexture(it->second.backing, dst, tint, angleDeg);
}

void HeadlessRenderer::FillRect(const Rect& r, Color c) {
  ++stats_.drawCalls;
  ++stats_.rects;
  if (auto* p = Raster()) p->FillRect(r, c);
}

void HeadlessRenderer::DrawLine(Vec2 a, Vec2 b, float width, Color c) {
  ++stats_.drawCalls;
  ++stats_.lines;
  if (auto* p = Raster()) p->DrawLine(a, b, width, c);
}

void HeadlessRenderer::DrawText(std::string_view utf8, const Rect& box, const TextStyle& style) {
  ++stats_.drawCalls;
  ++stats_.texts;
  if (auto* p = Raster()) p->DrawText(utf8, box, style);
}

Vec2 HeadlessRenderer::MeasureText(std::string_view utf8, const TextStyle& style) {
  return MeasureTextBlock(utf8, style, 0);
}

void HeadlessRenderer::SetClip(const Rect* clip) {
  if (auto* p = Raster()) p->SetClip(clip);
}

void HeadlessRenderer::EndFrame() {
  if (auto* p = Raster()) p->EndFrame();
}

bool HeadlessRenderer::SaveScreenshot(const std::string& pngPath) {
  if (!pixels_) {
    Log::Write("screenshot: the headless renderer draws no pixels in counting mode");
    return false;
  }
  // Reads pixels_ rather than Raster(), so the surface can be saved while rasterizing is off.
  return pixels_->SaveScreenshot(pngPath);
}

}  // namespace kelvra
