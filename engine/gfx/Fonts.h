#pragma once
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Singleton.h"
#include "engine/gfx/Renderer.h"

typedef struct _TTF_Font TTF_Font;

namespace kelvra {

// The game's fonts (DejaVu Sans, regular and bold) opened through SDL2_ttf at pixel sizes, shared by
// every renderer. SDL2_ttf needs no display. When the font files are missing, Available() is false
// and text is measured with an estimate (and not drawn). Opened on the first use on a thread (Make()),
// closed when the thread ends.
class Fonts : public Singleton<Fonts> {
 public:
  static Fonts& Make();  // the thread's fonts (Instance()), made when it has none yet
  ~Fonts();

  bool Available();
  // Font at a pixel size (clamped to 4..512); nullptr when no font can be opened.
  TTF_Font* Get(int sizePx, bool bold);
  // Folder searched first (KELVRA_FONT_DIR overrides it).
  static std::string FontDir();
  // Logs "text: no glyph for U+XXXX" for each character of utf8 the font cannot draw that is not
  // in `reported` yet, and adds it there: the caller (a renderer) says each one once (the browser
  // build ships fonts cut down to the game's characters; its page test fails on the line).
  static void ReportMissingGlyphs(TTF_Font* font, std::string_view utf8, std::set<char32_t>& reported);

 private:
  Fonts() = default;
  bool initTried_ = false, initOk_ = false;
  std::map<std::pair<int, bool>, TTF_Font*> fonts_;
};

// A laid-out line of text: its bytes and its width in pixels of the font it was measured with.
struct TextLine {
  std::string text;
  float widthPx = 0;
};

// Breaks text into lines: at '\n' always, and between words when wrapWidthPx > 0 and a line would
// be wider (a single word wider than the box is broken between characters). font may be nullptr:
// widths are then estimated from sizePx.
std::vector<TextLine> LayoutText(TTF_Font* font, int sizePx, std::string_view utf8, float wrapWidthPx);
float LineWidthPx(TTF_Font* font, int sizePx, std::string_view utf8);
float LineHeightPx(TTF_Font* font, int sizePx);

// Text size in canvas pixels for a style, laid out in a box of wrapWidth canvas pixels (0: no wrap).
Vec2 MeasureTextBlock(std::string_view utf8, const TextStyle& style, float wrapWidth);

}  // namespace kelvra
