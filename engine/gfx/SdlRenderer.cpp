#include "engine/gfx/SdlRenderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/gfx/Fonts.h"
#include "engine/gfx/Png.h"


namespace kelvra {

SdlRenderer::SdlRenderer(SDL_Window* window) : window_(window) {
  renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  // With both attempts failed renderer_ stays null: ok() reports false and the draw calls do
  // nothing.
  if (!renderer_) {
    Log::Write(std::string("renderer: cannot create: ") + SDL_GetError());
    return;
  }
  Init();
}

std::unique_ptr<SdlRenderer> SdlRenderer::CreateOffscreen(int widthPx, int heightPx) {
  // The default constructor is private, which std::make_unique cannot reach. The returned pointer
  // is set even on failure, so callers have to test ok().
  std::unique_ptr<SdlRenderer> r(new SdlRenderer());
  r->surface_ = SDL_CreateRGBSurfaceWithFormat(0, widthPx, heightPx, 32, SDL_PIXELFORMAT_RGBA32);
  if (r->surface_) r->renderer_ = SDL_CreateSoftwareRenderer(r->surface_);
  if (!r->renderer_) {
    Log::Write(std::string("renderer: cannot create an offscreen surface: ") + SDL_GetError());
    return r;
  }
  r->Init();
  return r;
}

void SdlRenderer::Init() {
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  UpdateLayout();
}

SdlRenderer::~SdlRenderer() {
  // Done first: it also moves the generation on, so texture caches that compare it stop using ids
  // from this object.
  if (Renderer::Current() == this) Renderer::SetCurrent(nullptr);
  // Textures go before the renderer that owns them, and the surface goes last because the software
  // renderer draws into it.
  if (frame_) SDL_DestroyTexture(frame_);
  for (auto& [key, slot] : textCache_) SDL_DestroyTexture(slot.line.texture);
  for (auto& [id, t] : textures_) SDL_DestroyTexture(t.texture);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
}

float SdlRenderer::CanvasHeightFor(int outW, int outH) {
  if (outW <= 0 || outH <= 0) return kCanvasHeight;
  return std::clamp(std::floor(kCanvasWidth * static_cast<float>(outH) / static_cast<float>(outW)), kCanvasHeight,
                    kMaxCanvasHeight);
}

void SdlRenderer::UpdateLayout() {
  if (!renderer_) return;
  SDL_GetRendererOutputSize(renderer_, &outW_, &outH_);
  // Only a window's canvas grows: offscreen surfaces (tests, screenshots) keep the reference.
  canvasH_ = window_ ? CanvasHeightFor(outW_, outH_) : kCanvasHeight;
  if (window_) Renderer::SetCanvasHeight(canvasH_);
  scale_ = std::min(outW_ / kCanvasWidth, outH_ / canvasH_);
  if (scale_ <= 0) scale_ = 1;
  offsetX_ = std::round((outW_ - kCanvasWidth * scale_) * 0.5f);
  offsetY_ = std::round((outH_ - canvasH_ * scale_) * 0.5f);
}

Vec2 SdlRenderer::CanvasToWindow(Vec2 canvas) const {
  Vec2 out = ToOutput(canvas);
  if (window_) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    // Output pixels become window points: with 1440 pixels across a 720-point window, x = 200
    // becomes 100.
    if (outW_ > 0 && outH_ > 0) out = {out.x * ww / outW_, out.y * wh / outH_};
  }
  return out;
}

// The inverse of CanvasToWindow. Points over the bars are not clamped: with offsetX_ 140 and scale
// 1, output x = 40 gives canvas x = -100.
Vec2 SdlRenderer::WindowToCanvas(Vec2 window) const {
  Vec2 px = window;
  if (window_) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    if (ww > 0 && wh > 0) px = {window.x * outW_ / ww, window.y * outH_ / wh};  // high-DPI outputs
  }
  return {(px.x - offsetX_) / scale_, (px.y - offsetY_) / scale_};
}

TextureId SdlRenderer::CreateTexture(int width, int height, const std::uint8_t* rgba) {
  if (!renderer_ || width <= 0 || height <= 0 || !rgba) return 0;
  SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, width, height);
  if (!t) {
    Log::Write(std::string("renderer: cannot create a texture: ") + SDL_GetError());
    return 0;
  }
  // The pitch of width * 4 bytes means the rows must be tightly packed.
  SDL_UpdateTexture(t, nullptr, rgba, width * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  // Ids count up and are not reused after DestroyTexture, so a stale id misses the map instead of
  // naming another texture.
  const TextureId id = nextId_++;
  textures_[id] = {t, width, height};
  return id;
}

void SdlRenderer::DestroyTexture(TextureId id) {
  auto it = textures_.find(id);
  if (it == textures_.end()) return;
  SDL_DestroyTexture(it->second.texture);
  textures_.erase(it);
}

Vec2 SdlRenderer::TextureSize(TextureId id) const {
  auto it = textures_.find(id);
  if (it == textures_.end()) return {};
  return {static_cast<float>(it->second.w), static_cast<float>(it->second.h)};
}

namespace {
SDL_Rect ToSdl(const SdlRenderer::PixelRect& r) { return SDL_Rect{r.x, r.y, r.w, r.h}; }
}  // namespace

SdlRenderer::PixelRect SdlRenderer::OutputRect(const Rect& canvas) const {
  const Vec2 a = ToOutput({canvas.x, canvas.y}), b = ToOutput({canvas.x + canvas.w, canvas.y + canvas.h});
  // Rounds outward so partly covered pixels are included: edges at 10.4 and 20.2 give x = 10 and w
  // = 21 - 10 = 11. A rectangle with negative size ends up with 0.
  const int x0 = static_cast<int>(std::floor(a.x)), y0 = static_cast<int>(std::floor(a.y));
  return PixelRect{x0, y0, std::max(0, static_cast<int>(std::ceil(b.x)) - x0),
                   std::max(0, static_cast<int>(std::ceil(b.y)) - y0)};
}

bool SdlRenderer::SetPartialRedraw(const Rect* canvasRect) {
  // Each call starts from a whole redraw, so an early return cannot leave an older partial request
  // standing.
  partial_ = false;
  if (!renderer_ || frameFailed_) return false;
  UpdateLayout();
  // A kept picture of another size no longer matches the output pixel for pixel, so it is dropped
  // and made again below.
  if (frame_ && (frameW_ != outW_ || frameH_ != outH_)) {
    SDL_DestroyTexture(frame_);
    frame_ = nullptr;
  }
  if (!frame_) {
    // In the renderer's own pixel format: another one makes SDL keep a converted copy as the
    // actual target.
    SDL_RendererInfo info{};
    const Uint32 format = SDL_GetRendererInfo(renderer_, &info) == 0 && info.num_texture_formats > 0
                              ? info.texture_formats[0]
                              : static_cast<Uint32>(SDL_PIXELFORMAT_RGBA8888);
    frame_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_TARGET, outW_, outH_);
    if (!frame_) {
      // Remembered so that later calls return at the top instead of trying, and logging, every
      // frame.
      frameFailed_ = true;
      Log::Write(std::string("renderer: no kept frame, every frame is drawn whole: ") + SDL_GetError());
      return false;
    }
    // Copied to the window pixel for pixel: no filtering.
    SDL_SetTextureScaleMode(frame_, SDL_ScaleModeNearest);
    frameW_ = outW_;
    frameH_ = outH_;
    return false;  // a new picture holds nothing yet: draw it whole
  }
  if (canvasRect) {
    // Converted with the layout just refreshed above. If the output is resized before BeginFrame,
    // intoFrame_ becomes false there and this rectangle is not used.
    baseClip_ = OutputRect(*canvasRect);
    partial_ = true;
  }
  return true;
}

void SdlRenderer::BeginFrame(Color clear) {
  if (!renderer_) return;
  inFrame_ = true;
  UpdateLayout();
  // Into the kept picture, unless the output was resized since it was made (then drawn whole,
  // straight to the window, until SetPartialRedraw makes it anew).
  intoFrame_ = frame_ && frameW_ == outW_ && frameH_ == outH_ && SDL_SetRenderTarget(renderer_, frame_) == 0;
  if (partial_ && intoFrame_) {
    // Only the changed part: cleared to the canvas colour, then drawn over inside the clip.
    parts_.assign(1, baseClip_);
    const SDL_Rect clip = ToSdl(baseClip_);
    SDL_RenderSetClipRect(renderer_, &clip);
    clipToBase_ = true;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, 255);
    SDL_RenderFillRect(renderer_, &clip);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    return;
  }
  partial_ = false;
  clipToBase_ = false;
  SDL_RenderSetClipRect(renderer_, nullptr);
  const bool bars = offsetX_ > 0 || offsetY_ > 0;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  if (bars) {
    SDL_SetRenderDrawColor(renderer_, kBarColor.r, kBarColor.g, kBarColor.b, 255);
    SDL_RenderClear(renderer_);
    const SDL_FRect canvas{offsetX_, offsetY_, kCanvasWidth * scale_, canvasH_ * scale_};
    SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, 255);
    SDL_RenderFillRectF(renderer_, &canvas);
    // Nothing is drawn over the bars (a scrolled map reaching past the canvas, say).
    baseClip_ = OutputRect({0, 0, kCanvasWidth, canvasH_});
    clipToBase_ = true;
    const SDL_Rect clip = ToSdl(baseClip_);
    SDL_RenderSetClipRect(renderer_, &clip);
  } else {
    SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, 255);
    SDL_RenderClear(renderer_);
  }
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

bool SdlRenderer::BeginPart(const Rect& canvasRect, Color clear) {
  if (!renderer_ || !inFrame_ || !partial_) return false;
  baseClip_ = OutputRect(canvasRect);
  parts_.push_back(baseClip_);
  const SDL_Rect clip = ToSdl(baseClip_);
  SDL_RenderSetClipRect(renderer_, &clip);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, 255);
  SDL_RenderFillRect(renderer_, &clip);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  return true;
}

void SdlRenderer::DrawTexture(TextureId id, const Rect& dst, Color tint, float angleDeg) {
  auto it = textures_.find(id);
  if (it == textures_.end() || tint.a == 0) return;
  SDL_Texture* t = it->second.texture;
  // Colour and alpha modulation stay on an SDL texture after the draw, so both are set each time;
  // otherwise the tint of the previous draw would carry over.
  SDL_SetTextureColorMod(t, tint.r, tint.g, tint.b);
  SDL_SetTextureAlphaMod(t, tint.a);
  const Vec2 p = ToOutput({dst.x, dst.y});
  const SDL_FRect d{p.x, p.y, dst.w * scale_, dst.h * scale_};
  // The rotated copy gets no centre point, so SDL turns the picture about the middle of d,
  // clockwise for positive angles.
  if (angleDeg == 0)
    SDL_RenderCopyF(renderer_, t, nullptr, &d);
  else
    SDL_RenderCopyExF(renderer_, t, nullptr, &d, angleDeg, nullptr, SDL_FLIP_NONE);
}

void SdlRenderer::FillRect(const Rect& r, Color c) {
  if (!renderer_ || c.a == 0) return;
  const Vec2 p = ToOutput({r.x, r.y});
  const SDL_FRect d{p.x, p.y, r.w * scale_, r.h * scale_};
  SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
  // Opaque fills need no blending (much cheaper for the software renderer).
  if (c.a == 255) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_RenderFillRectF(renderer_, &d);
  // Later draws count on blending being on.
  if (c.a == 255) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

// A line of any width is a quad around the segment, with a one-pixel fringe on each long side
// that fades to transparent, so slanted edges are smooth.
void SdlRenderer::DrawLine(Vec2 a, Vec2 b, float width, Color c) {
  if (!renderer_ || c.a == 0) return;
  const Vec2 pa = ToOutput(a), pb = ToOutput(b);
  const Vec2 d = pb - pa;
  const float len = d.Length();
  // A segment without length has no direction, and the normal below divides by len.
  if (len <= 0) return;
  const float w = width * scale_;
  // For w = 4 the core is 1.5 and the edge 2.5: opacity falls to zero across that pixel and is
  // half at 2, the true half-width. For w = 1 the core is 0 and only the two fringes remain.
  const float core = std::max(w - 1.0f, 0.0f) * 0.5f;  // solid half-width
  const float edge = core + 1.0f;                      // where the fringe reaches zero
  // A hairline keeps its strength spread over the fringe.
  const std::uint8_t alpha = w >= 1.0f ? c.a : static_cast<std::uint8_t>(c.a * std::max(w, 0.25f));
  // Unit normal of the segment: from (0, 0) to (10, 0) it is (0, 1).
  const Vec2 n{-d.y / len, d.x / len};
  // At w = 0.5 a colour alpha of 200 becomes 100; widths under 0.25 all use a quarter of the
  // alpha.
  const SDL_Color solid{c.r, c.g, c.b, alpha}, clear{c.r, c.g, c.b, 0};
  auto vtx = [](Vec2 p, SDL_Color col) { return SDL_Vertex{{p.x, p.y}, col, {0, 0}}; };
  const SDL_Vertex v[8] = {
      vtx(pa + n * edge, clear), vtx(pb + n * edge, clear),     // 0 1: outer, one side
      vtx(pa + n * core, solid), vtx(pb + n * core, solid),     // 2 3: inner, one side
      vtx(pa - n * core, solid), vtx(pb - n * core, solid),     // 4 5: inner, other side
      vtx(pa - n * edge, clear), vtx(pb - n * edge, clear),     // 6 7: outer, other side
  };
  // Three strips of two triangles each: fringe (0 1 3 2), solid core (2 3 5 4), fringe (4 5 7 6).
  // Neighbouring strips share vertices, so no gap opens between them.
  const int idx[18] = {0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4, 4, 5, 7, 4, 7, 6};
  SDL_RenderGeometry(renderer_, nullptr, v, 8, idx, 18);
}

SdlRenderer::CachedLine* SdlRenderer::LineTexture(const std::string& text, int pixelSize, bool bold, Color color) {
  std::string key = text;
  key += '\x1f';
  key += std::to_string(pixelSize);
  key += bold ? 'b' : 'r';
  key += static_cast<char>(color.r);
  key += static_cast<char>(color.g);
  key += static_cast<char>(color.b);
  if (auto it = textCache_.find(key); it != textCache_.end()) {
    lru_.splice(lru_.begin(), lru_, it->second.order);
    return &it->second.line;
  }
  TTF_Font* font = Fonts::Make().Get(pixelSize, bold);
  if (!font) return nullptr;
  ++textRasters_;
  Fonts::ReportMissingGlyphs(font, text, missingGlyphsReported_);
  SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{color.r, color.g, color.b, 255});
  if (!s) return nullptr;  // e.g. bytes that are not UTF-8: the line is left out
  SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s);
  CachedLine line{t, s->w, s->h};
  SDL_FreeSurface(s);
  if (!t) return nullptr;
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  while (textCache_.size() >= kTextCacheLines && !lru_.empty()) {
    auto old = textCache_.find(lru_.back());
    SDL_DestroyTexture(old->second.line.texture);
    textCache_.erase(old);
    lru_.pop_back();
  }
  lru_.push_front(key);
  auto& slot = textCache_[key];
  slot.line = line;
  slot.order = lru_.begin();
  return &slot.line;
}

// The returned reference points into layouts_ and is good only until a later call clears the map.
// DrawText finishes with its lines before asking for another layout.
const std::vector<TextLine>& SdlRenderer::Layout(TTF_Font* font, std::string_view utf8, const TextStyle& style,
                                                 float wrapWidth) {
  std::string key(utf8);
  key += '\x1f';
  key += std::to_string(style.sizePx);
  key += style.bold ? 'b' : 'r';
  // Widths are keyed in quarter pixels: 100.3 * 4 is cut to 401, so widths within the same quarter
  // pixel share one result.
  key += std::to_string(static_cast<int>(wrapWidth * 4));
  if (auto it = layouts_.find(key); it != layouts_.end()) return it->second;
  if (layouts_.size() >= kLayoutCacheEntries) layouts_.clear();  // changing texts: start over
  return layouts_[key] = LayoutText(font, style.sizePx, utf8, wrapWidth);
}

void SdlRenderer::DrawText(std::string_view utf8, const Rect& box, const TextStyle& style) {
  if (!renderer_ || utf8.empty() || style.color.a == 0) return;
  // Layout in canvas pixels (the same at every window size); raster at the output scale.
  TTF_Font* layoutFont = Fonts::Make().Get(style.sizePx, style.bold);
  if (!layoutFont) return;
  const int rasterPx = std::max(1, static_cast<int>(std::lround(style.sizePx * scale_)));
  const auto& lines = Layout(layoutFont, utf8, style, style.wrap ? box.w : 0);
  const float lineH = LineHeightPx(layoutFont, style.sizePx);
  float y = box.y + (box.h - lineH * static_cast<float>(lines.size())) * 0.5f;
  for (const auto& line : lines) {
    if (!line.text.empty()) {
      if (CachedLine* c = LineTexture(line.text, rasterPx, style.bold, style.color)) {
        const float w = c->w / scale_, h = c->h / scale_;
        float x = box.x;
        if (style.align == TextAlign::Center) x = box.x + (box.w - w) * 0.5f;
        if (style.align == TextAlign::Right) x = box.x + box.w - w;
        const Vec2 p = ToOutput({x, y + (lineH - h) * 0.5f});
        // Whole output pixels keep glyph edges crisp.
        const SDL_FRect d{std::round(p.x), std::round(p.y), static_cast<float>(c->w), static_cast<float>(c->h)};
        SDL_SetTextureAlphaMod(c->texture, style.color.a);
        SDL_RenderCopyF(renderer_, c->texture, nullptr, &d);
      }
    }
    y += lineH;
  }
}

Vec2 SdlRenderer::MeasureText(std::string_view utf8, const TextStyle& style) {
  return MeasureTextBlock(utf8, style, 0);
}

void SdlRenderer::SetClip(const Rect* clip) {
  if (!renderer_) return;
  // Within a partial frame every clip stays inside the part being redrawn, and within the canvas
  // when there are bars beside it.
  const SDL_Rect base = ToSdl(baseClip_);
  if (!clip) {
    // Lifting a caller's clip still leaves the base limit in force, which protects the bars and
    // the unchanged part of the kept picture.
    SDL_RenderSetClipRect(renderer_, clipToBase_ ? &base : nullptr);
    return;
  }
  SDL_Rect r = ToSdl(OutputRect(*clip));
  if (clipToBase_) {
    SDL_Rect both{};
    // No overlap becomes a clip of zero area, not nullptr, which would lift the limit.
    if (!SDL_IntersectRect(&r, &base, &both)) both = SDL_Rect{base.x, base.y, 0, 0};
    r = both;
  }
  SDL_RenderSetClipRect(renderer_, &r);
}

void SdlRenderer::EndFrame() {
  if (!renderer_) return;
  inFrame_ = false;
  // Not SDL_GetRenderTarget: for a texture in another format it names the converted copy.
  bool shown = false;
  if (intoFrame_) {
    intoFrame_ = false;
    SDL_RenderSetClipRect(renderer_, nullptr);
    shown = partial_ && ShowParts();  // read from the kept picture while it is the target
    SDL_SetRenderTarget(renderer_, nullptr);
    if (!shown) {
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
      SDL_SetTextureBlendMode(frame_, SDL_BLENDMODE_NONE);
      SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    }
  }
  // The window now shows the whole picture: the pieces above it go.
  if (!shown) DropPieces();
  partial_ = false;
  clipToBase_ = false;
  parts_.clear();
  SDL_RenderSetClipRect(renderer_, nullptr);
  if (!shown) SDL_RenderPresent(renderer_);  // pieces shown: the window's own picture is unchanged
}

namespace {
bool Contains(const SdlRenderer::PixelRect& outer, const SdlRenderer::PixelRect& r) {
  return r.x >= outer.x && r.y >= outer.y && r.x + r.w <= outer.x + outer.w && r.y + r.h <= outer.y + outer.h;
}
bool Overlaps(const SdlRenderer::PixelRect& a, const SdlRenderer::PixelRect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
}  // namespace

bool SdlRenderer::ShowParts() {
  if (!shower_.show || !piecesAllowed_ || parts_.empty()) return false;
  // Each part goes to the piece that holds it, or to a new piece a little larger than the part (a
  // pulse grows and shrinks about its place); a part reaching across a piece's edge, more pieces
  // than a few, or pieces covering more than a fifth of the window: the whole picture is shown.
  std::vector<PixelRect> pieces = pieces_;
  std::vector<int> slotOf;
  long long area = 0;
  for (const PixelRect& p : pieces) area += static_cast<long long>(p.w) * p.h;
  for (PixelRect part : parts_) {
    const int x1 = std::min(part.x + part.w, outW_), y1 = std::min(part.y + part.h, outH_);
    part.x = std::max(part.x, 0);
    part.y = std::max(part.y, 0);
    part.w = x1 - part.x;
    part.h = y1 - part.y;
    if (part.w <= 0 || part.h <= 0) {
      slotOf.push_back(-1);
      continue;
    }
    parts_[slotOf.size()] = part;
    int slot = -1;
    for (std::size_t i = 0; i < pieces.size() && slot < 0; ++i) {
      if (Contains(pieces[i], part)) slot = static_cast<int>(i);
      else if (Overlaps(pieces[i], part)) return false;
    }
    if (slot < 0) {
      if (static_cast<int>(pieces.size()) >= kMaxShownPieces) return false;
      const int padX = part.w / 4 + 4, padY = part.h / 4 + 4;
      PixelRect piece{std::max(0, part.x - padX), std::max(0, part.y - padY), 0, 0};
      piece.w = std::min(outW_, part.x + part.w + padX) - piece.x;
      piece.h = std::min(outH_, part.y + part.h + padY) - piece.y;
      for (const PixelRect& other : pieces)
        if (Overlaps(other, piece)) return false;
      area += static_cast<long long>(piece.w) * piece.h;
      if (area * 5 > static_cast<long long>(outW_) * outH_) return false;
      pieces.push_back(piece);
      // A new piece shows all of itself, not only the part.
      parts_[slotOf.size()] = piece;
      slot = static_cast<int>(pieces.size()) - 1;
    }
    slotOf.push_back(slot);
  }
  std::vector<std::uint8_t> rgba;
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    if (slotOf[i] < 0) continue;
    const PixelRect& part = parts_[i];
    rgba.resize(static_cast<std::size_t>(part.w) * part.h * 4);
    const SDL_Rect r = ToSdl(part);
    if (SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_RGBA32, rgba.data(), part.w * 4) != 0) {
      pieces_ = std::move(pieces);  // dropped, with those shown so far, as the whole picture is shown
      return false;
    }
    for (std::size_t k = 3; k < rgba.size(); k += 4) rgba[k] = 255;
    shower_.show(slotOf[i], pieces[static_cast<std::size_t>(slotOf[i])], part, rgba.data());
  }
  pieces_ = std::move(pieces);
  return true;
}

void SdlRenderer::DropPieces() {
  if (pieces_.empty()) return;
  pieces_.clear();
  if (shower_.clear) shower_.clear();
}

bool SdlRenderer::ReadPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) {
  if (!renderer_) return false;
  UpdateLayout();
  width = outW_;
  height = outH_;
  rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
  // SDL reads from the current render target: the kept picture while a frame is drawn into it,
  // otherwise the output itself.
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), width * 4) != 0) {
    Log::Write(std::string("screenshot: cannot read pixels: ") + SDL_GetError());
    return false;
  }
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;  // the window is opaque
  return true;
}

bool SdlRenderer::SaveScreenshot(const std::string& pngPath) {
  std::vector<std::uint8_t> rgba;
  int w = 0, h = 0;
  if (!ReadPixels(rgba, w, h)) return false;
  return WritePng(pngPath, w, h, rgba.data());
}

}  // namespace kelvra
