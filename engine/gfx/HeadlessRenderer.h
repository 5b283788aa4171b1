#pragma once
#include <memory>
#include <unordered_map>

#include "engine/gfx/Renderer.h"

namespace kelvra {

class SdlRenderer;

// A renderer without a window. It counts what is drawn (tests and benchmarks read the counts) and,
// in Pixels mode, also draws into a 720 x 1280 software surface, so a headless run can still take
// real screenshots. Counting mode draws nothing and costs next to nothing (benchmarks, the bot).
// Text is measured with the real font metrics whenever the font files are there.
class HeadlessRenderer : public Renderer {
 public:
  enum class Mode { Counting, Pixels };

  struct Stats {
    std::uint64_t frames = 0;
    std::uint64_t drawCalls = 0;   // every draw of any kind
    std::uint64_t textures = 0, rects = 0, lines = 0, texts = 0;
  };

  explicit HeadlessRenderer(Mode mode = Mode::Counting);
  ~HeadlessRenderer() override;

  Mode mode() const { return mode_; }
  const Stats& stats() const { return stats_; }
  void ResetStats() { stats_ = {}; }
  // The pixel back end in Pixels mode (nullptr in Counting mode or when it could not start).
  SdlRenderer* pixels() const { return pixels_.get(); }
  // Pixels mode: whether frames are drawn into the surface (default) or only counted. A program
  // that needs pixels only for screenshots turns it on for those frames and saves the rest.
  void SetRasterize(bool on) { rasterize_ = on; }
  bool rasterize() const { return rasterize_; }

  TextureId CreateTexture(int width, int height, const std::uint8_t* rgba) override;
  bool ShowsPixels() const override { return pixels_ != nullptr; }
  void DestroyTexture(TextureId id) override;
  Vec2 TextureSize(TextureId id) const override;
  void BeginFrame(Color clear) override;
  void DrawTexture(TextureId id, const Rect& dst, Color tint, float angleDeg = 0) override;
  void FillRect(const Rect& r, Color c) override;
  void DrawLine(Vec2 a, Vec2 b, float width, Color c) override;
  void DrawText(std::string_view utf8, const Rect& box, const TextStyle& style) override;
  Vec2 MeasureText(std::string_view utf8, const TextStyle& style) override;
  void SetClip(const Rect* clip) override;
  void EndFrame() override;
  // Pixels mode: a PNG of the surface. Counting mode has no picture and returns false.
  bool SaveScreenshot(const std::string& pngPath) override;

 private:
  SdlRenderer* Raster() const { return rasterize_ ? pixels_.get() : nullptr; }

  Mode mode_;
  bool rasterize_ = true;
  Stats stats_;
  std::unique_ptr<SdlRenderer> pixels_;
  // Counting mode keeps only sizes; Pixels mode maps our ids to the back end's.
  struct Tex {
    Vec2 size;
    TextureId backing = 0;
  };
  std::unordered_map<TextureId, Tex> textures_;
  TextureId nextId_ = 1;
};

}  // namespace kelvra
