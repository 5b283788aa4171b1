#pragma once
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/gfx/Fonts.h"
#include "engine/gfx/Renderer.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace kelvra {

// SDL_Renderer back end. Maps the canvas into the output with one uniform scale, centred: 720 x
// 1280, or taller for a window longer than 16:9 (up to 21:9, so a phone's screen is filled), with
// bars of the theme's background colour where the window's shape differs (a centred column on a
// tablet or a desktop window). Text goes through
// SDL2_ttf, rasterised at the output scale so it stays sharp, and rendered lines are kept in a
// small LRU cache (by text, size, weight and colour) so steady frames do not rasterise again.
class SdlRenderer : public Renderer {
 public:
  static constexpr Color kBarColor{26, 22, 44, 255};
  // The canvas height for an output of this shape: taller than 1280 for one longer than 16:9.
  static float CanvasHeightFor(int outW, int outH);

  // Renderer for a window (accelerated when possible, software otherwise).
  explicit SdlRenderer(SDL_Window* window);
  // Software renderer drawing into a memory surface of the given size (no display needed).
  static std::unique_ptr<SdlRenderer> CreateOffscreen(int widthPx, int heightPx);
  ~SdlRenderer() override;
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;

  bool ok() const { return renderer_ != nullptr; }

  TextureId CreateTexture(int width, int height, const std::uint8_t* rgba) override;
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
  // PNG of the whole output. For a window, call it between BeginFrame and EndFrame (after the
  // scene is drawn): the back buffer is undefined once presented. An offscreen surface keeps its
  // last frame, so any time works.
  bool SaveScreenshot(const std::string& pngPath) override;
  // Copies the output as RGBA rows (for screenshots and tests).
  bool ReadPixels(std::vector<std::uint8_t>& rgba, int& width, int& height);

  // Canvas <-> window coordinates (window points, as SDL mouse events report them).
  Vec2 CanvasToWindow(Vec2 canvas) const;
  Vec2 WindowToCanvas(Vec2 window) const;
  float scale() const { return scale_; }   // output pixels per canvas pixel
  Vec2 outputSize() const { return {static_cast<float>(outW_), static_cast<float>(outH_)}; }
  // Re-reads the output size (the event pump calls it when the window changes size).
  void UpdateLayout();
  // Once this is called, frames are drawn into a kept picture that is then shown; the next frame
  // may redraw only this canvas rectangle of it (nullptr: all of it). False when there is no kept
  // picture yet (the frame is then drawn whole).
  bool SetPartialRedraw(const Rect* canvasRect);
  // Within a frame redrawn in part, after the first part's items: the next part to redraw (cleared
  // to `clear`, then drawn over inside it). False when this frame is not redrawn in part.
  bool BeginPart(const Rect& canvasRect, Color clear);
  struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
  };
  // Where the platform can show a few small pieces of the kept picture above the window without
  // presenting all of it (a page: small canvases laid over the game's, so the browser does not
  // take in the whole canvas for a pulse), a frame redrawn in small parts hands them over instead
  // of copying the whole picture to the window. show(slot, slotRect, part, rgba): the part's
  // pixels (rows top-down, RGBA, opaque) for the piece `slot` that covers slotRect (output
  // pixels; a new slot or a new rectangle makes the piece anew). clear(): the window shows the
  // whole picture again, the pieces go.
  struct PartShower {
    std::function<void(int slot, const PixelRect& slotRect, const PixelRect& part, const std::uint8_t* rgba)> show;
    std::function<void()> clear;
  };
  void SetPartShower(PartShower shower) { shower_ = std::move(shower); }
  // Pieces are for calm frames (a pulse, a resting hand): while things move at full rate (a chain
  // dragged) reading the parts back costs more than it saves.
  void AllowPieces(bool allow) { piecesAllowed_ = allow; }
  static constexpr int kMaxShownPieces = 4;
  std::size_t shownPieces() const { return pieces_.size(); }
  std::size_t cachedTextLines() const { return textCache_.size(); }
  std::uint64_t textRasters() const { return textRasters_; }  // lines rasterised so far (cache misses)

 private:
  SdlRenderer() = default;
  void Init();
  Vec2 ToOutput(Vec2 canvas) const { return {offsetX_ + canvas.x * scale_, offsetY_ + canvas.y * scale_}; }
  struct CachedLine {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
  };
  CachedLine* LineTexture(const std::string& text, int pixelSize, bool bold, Color color);
  // Line breaks of a text in canvas pixels, remembered so steady frames do not measure again.
  const std::vector<TextLine>& Layout(TTF_Font* font, std::string_view utf8, const TextStyle& style, float wrapWidth);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Surface* surface_ = nullptr;   // offscreen target
  SDL_Texture* frame_ = nullptr;     // the kept picture (null: draw straight to the output)
  int frameW_ = 0, frameH_ = 0;
  bool frameFailed_ = false;
  bool intoFrame_ = false;           // this frame is drawn into frame_, then shown
  bool partial_ = false;             // this frame redraws only baseClip_
  bool clipToBase_ = false;          // drawing stays inside baseClip_ (a partial frame, or bars)
  PixelRect baseClip_;
  std::vector<PixelRect> parts_;     // this frame's parts (output pixels)
  PartShower shower_;
  bool piecesAllowed_ = true;
  std::vector<PixelRect> pieces_;    // the pieces shown above the window
  bool ShowParts();                  // false: the parts are not for pieces (the picture is copied)
  void DropPieces();
  PixelRect OutputRect(const Rect& canvas) const;   // a canvas rectangle in whole output pixels
  int outW_ = 0, outH_ = 0;
  float scale_ = 1, offsetX_ = 0, offsetY_ = 0;
  float canvasH_ = kCanvasHeight;
  bool inFrame_ = false;
  std::uint64_t textRasters_ = 0;
  std::set<char32_t> missingGlyphsReported_;  // characters the log has named

  struct Texture {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
  };
  std::unordered_map<TextureId, Texture> textures_;
  TextureId nextId_ = 1;

  // LRU of rendered text lines, keyed by text, pixel size, weight and colour (pre-coloured lines
  // blit without colour modulation, which the software renderer does much faster).
  static constexpr std::size_t kTextCacheLines = 384;
  using LruList = std::list<std::string>;
  struct CacheSlot {
    CachedLine line;
    LruList::iterator order;
  };
  LruList lru_;
  std::unordered_map<std::string, CacheSlot> textCache_;
  static constexpr std::size_t kLayoutCacheEntries = 1024;
  std::unordered_map<std::string, std::vector<TextLine>> layouts_;
};

}  // namespace kelvra
