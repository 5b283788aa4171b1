#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/Math.h"

namespace kelvra {

using TextureId = int;  // 0 is "no texture"

enum class TextAlign { Left, Center, Right };

struct TextStyle {
  int sizePx = 32;
  Color color = Color::White();
  bool bold = false;
  TextAlign align = TextAlign::Center;
  bool wrap = false;       // wrap inside the box width
};

// Draws in canvas pixels: the 720 x 1280 portrait reference canvas, scaled to the window by the back
// end. Back ends: SDL2 (window) and headless (tests, bot, benchmarks). A window longer than 16:9
// (a phone's screen, up to 21:9) gets a taller canvas, 720 wide, so that it is filled: scenes are
// laid out for 1280 and grown into the rest (Layout::FitToCanvasHeight).
class Renderer {
 public:
  static constexpr float kCanvasWidth = 720.0f;
  static constexpr float kCanvasHeight = 1280.0f;      // the reference height scenes are laid out for
  static constexpr float kMaxCanvasHeight = 1680.0f;   // 21:9

  // The canvas height of the window shown (kCanvasHeight without one), per thread as the engine.
  static float CanvasHeight();
  static void SetCanvasHeight(float height);

  virtual ~Renderer() = default;

  // rgba: width * height * 4 bytes, row-major, non-premultiplied; may be null for a renderer
  // that shows no pixels (ShowsPixels false), which keeps only the size.
  virtual TextureId CreateTexture(int width, int height, const std::uint8_t* rgba) = 0;
  // False for a renderer that only counts what is drawn: textures need no pixels there.
  virtual bool ShowsPixels() const { return true; }
  virtual void DestroyTexture(TextureId id) = 0;
  virtual Vec2 TextureSize(TextureId id) const = 0;

  virtual void BeginFrame(Color clear) = 0;
  virtual void DrawTexture(TextureId id, const Rect& dst, Color tint, float angleDeg = 0) = 0;
  virtual void FillRect(const Rect& r, Color c) = 0;
  virtual void DrawLine(Vec2 a, Vec2 b, float width, Color c) = 0;
  virtual void DrawText(std::string_view utf8, const Rect& box, const TextStyle& style) = 0;
  virtual Vec2 MeasureText(std::string_view utf8, const TextStyle& style) = 0;
  // Limits drawing to a rectangle (nullptr: no limit).
  virtual void SetClip(const Rect* clip) = 0;
  virtual void EndFrame() = 0;
  virtual bool SaveScreenshot(const std::string& pngPath) = 0;

  // The renderer of the run, used by graphics that create textures or measure text.
  static Renderer* Current();
  static void SetCurrent(Renderer* renderer);
  // Changes with every SetCurrent, so caches of textures know when to recreate them.
  static std::uint64_t Generation();
};

}  // namespace kelvra
