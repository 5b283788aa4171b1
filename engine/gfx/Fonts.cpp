#include "engine/gfx/Fonts.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "engine/core/Log.h"

namespace kelvra {
namespace {

// Byte length of the UTF-8 sequence starting with lead byte c (1 for stray bytes).
std::size_t Utf8Len(unsigned char c) {
  // Tested from the largest down: 0xE2 fails the first test and gives 3. Continuation bytes, 0x80
  // to 0xBF, fall through to 1.
  if (c >= 0xF0) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}

std::size_t CodePoints(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += Utf8Len(static_cast<unsigned char>(s[i]))) ++n;
  return n;
}

}  // namespace

Fonts& Fonts::Make() {
  static thread_local Fonts fonts;  // only made here, so it is the one published on the thread
  return fonts;
}

Fonts::~Fonts() {
  // Closed at the thread's end (the program's at exit), so a leak check of the process sees nothing left over (SDL_ttf itself stays
  // up: others may use it). A font that stands in for a missing bold one is in the map twice.
  if (!TTF_WasInit()) return;
  std::set<TTF_Font*> open;
  for (const auto& [key, font] : fonts_)
    if (font) open.insert(font);
  for (TTF_Font* font : open) TTF_CloseFont(font);
  fonts_.clear();
}

std::string Fonts::FontDir() {
  // A variable that is set but empty counts as unset.
  if (const char* dir = std::getenv("KELVRA_FONT_DIR"); dir && *dir) return dir;
  return "/usr/share/fonts/truetype/dejavu";
}

bool Fonts::Available() {
  // Tried once per process: a failure is logged a single time and stays in force, even if the font
  // file turns up later.
  if (!initTried_) {
    initTried_ = true;
    initOk_ = TTF_WasInit() || TTF_Init() == 0;
    if (!initOk_) Log::Write(std::string("text: SDL_ttf failed to start: ") + TTF_GetError());
    if (initOk_ && !std::filesystem::exists(FontDir() + "/DejaVuSans.ttf")) {
      Log::Write("text: font not found: " + FontDir() + "/DejaVuSans.ttf (install fonts-dejavu-core)");
      initOk_ = false;
    }
  }
  return initOk_;
}

TTF_Font* Fonts::Get(int sizePx, bool bold) {
  if (!Available()) return nullptr;
  // Clamped before the key is made, so sizes 2 and 4 share one entry.
  sizePx = std::clamp(sizePx, 4, 512);
  auto key = std::make_pair(sizePx, bold);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  const std::string path = FontDir() + (bold ? "/DejaVuSans-Bold.ttf" : "/DejaVuSans.ttf");
  TTF_Font* f = TTF_OpenFont(path.c_str(), sizePx);
  if (!f && bold) f = Get(sizePx, false);  // no bold file: regular will do
  if (!f) Log::Write("text: cannot open " + path + ": " + TTF_GetError());
  // A null is stored as well, so a font that failed to open is not tried or logged again for this
  // key.
  fonts_[key] = f;
  return f;
}

void Fonts::ReportMissingGlyphs(TTF_Font* font, std::string_view utf8, std::set<char32_t>& reported) {
  if (!font) return;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t len = std::min(Utf8Len(lead), utf8.size() - i);
    char32_t c = len == 1 ? lead : lead & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += len;
    if (c < 0x20 || reported.count(c) || TTF_GlyphIsProvided32(font, c)) continue;
    reported.insert(c);
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    Log::Write(std::string("text: no glyph for ") + code + " in \"" + std::string(utf8) + "\"");
  }
}

float LineWidthPx(TTF_Font* font, int sizePx, std::string_view utf8) {
  if (utf8.empty()) return 0;
  if (font) {
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, std::string(utf8).c_str(), &w, &h) == 0) return static_cast<float>(w);
  }
  return 0.56f * sizePx * static_cast<float>(CodePoints(utf8));
}

float LineHeightPx(TTF_Font* font, int sizePx) {
  if (font) return static_cast<float>(TTF_FontLineSkip(font));
  return std::ceil(1.17f * sizePx);
}

std::vector<TextLine> LayoutText(TTF_Font* font, int sizePx, std::string_view utf8, float wrapWidthPx) {
  std::vector<TextLine> lines;
  auto width = [&](std::string_view s) { return LineWidthPx(font, sizePx, s); };
  std::size_t start = 0;
  // The <= lets empty text, or text ending in a line break, still yield a last empty line.
  while (start <= utf8.size()) {
    const std::size_t nl = utf8.find('\n', start);
    const std::string_view para =
        utf8.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (wrapWidthPx <= 0 || width(para) <= wrapWidthPx) {
      lines.push_back({std::string(para), width(para)});
    } else {
      std::string line;
      std::size_t i = 0;
      while (i < para.size()) {
        // Next word with the spaces before it.
        std::size_t j = i;
        while (j < para.size() && para[j] == ' ') ++j;
        while (j < para.size() && para[j] != ' ') ++j;
        // Without a font at size 25 a character counts 14 pixels; at wrap width 75, "ab cdefghi"
        // becomes "ab", "cdefg" and "hi".
        std::string_view word = para.substr(i, j - i);
        std::string candidate = line + std::string(word);
        // An empty line takes the word whatever its width; the splitting loop below deals with the
        // excess.
        if (line.empty() || width(candidate) <= wrapWidthPx) {
          line = std::move(candidate);
        } else {
          lines.push_back({line, width(line)});
          const std::size_t lead = word.find_first_not_of(' ');
          line = lead == std::string_view::npos ? std::string() : std::string(word.substr(lead));
        }
        // A word that alone is wider than the box is split between characters.
        while (width(line) > wrapWidthPx && CodePoints(line) > 1) {
          std::size_t cut = 0, fit = 0;
          while (cut < line.size()) {
            const std::size_t next = cut + Utf8Len(static_cast<unsigned char>(line[cut]));
            if (width(std::string_view(line).substr(0, next)) > wrapWidthPx) break;
            cut = fit = next;
          }
          // At least one character is taken, or a box narrower than it would keep the loop going
          // forever.
          if (fit == 0) fit = Utf8Len(static_cast<unsigned char>(line[0]));
          lines.push_back({line.substr(0, fit), width(std::string_view(line).substr(0, fit))});
          line.erase(0, fit);
        }
        i = j;
      }
      lines.push_back({line, width(line)});
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

Vec2 MeasureTextBlock(std::string_view utf8, const TextStyle& style, float wrapWidth) {
  TTF_Font* font = Fonts::Make().Get(style.sizePx, style.bold);
  const auto lines = LayoutText(font, style.sizePx, utf8, style.wrap ? wrapWidth : 0);
  float w = 0;
  for (auto& l : lines) w = std::max(w, l.widthPx);
  return {w, LineHeightPx(font, style.sizePx) * static_cast<float>(lines.size())};
}

}  // namespace kelvra
