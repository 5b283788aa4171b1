// The parts of the HTTP client that every transport shares (libcurl natively, fetch in the browser).
#include <cstdio>

#include "engine/core/Portability.h"
#include "engine/io/HttpClient.h"
#include "engine/io/HttpText.h"

#include <algorithm>

namespace kelvra {

std::string NewIdempotencyKey() {
  unsigned char bytes[16];
  // Tries again until random bytes are delivered; a key from an unfilled buffer could repeat.
  while (!FillRandomBytes(bytes, sizeof bytes)) {
  }
  char hex[33];
  // Each call writes two digits and a terminator that the next call overwrites; the last one lands
  // in hex[32].
  for (std::size_t i = 0; i < sizeof bytes; ++i) std::snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
  return std::string(hex, 32);
}

bool IsValidUtf8(const std::string& text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size(), i = 0;
  while (i < n) {
    unsigned char c = s[i];
    std::size_t len;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is invalid.
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      // Each following byte adds six bits: C3 A9 gives 3 << 6 | 0x29 = 0xE9.
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Smallest code point for each length, so overlong forms fail: C0 80 decodes to 0, below 0x80.
    static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

namespace http_text {

std::string LoggableUrl(const std::string& url) {
  // The query goes first, so an "@" inside it is not taken for user information.
  std::string out = url.substr(0, url.find_first_of("?#"));
  std::size_t scheme = out.find("://");
  std::size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
  std::size_t at = out.find('@', hostStart);
  std::size_t slash = out.find('/', hostStart);
  if (at != std::string::npos && (slash == std::string::npos || at < slash))
    out.erase(hostStart, at + 1 - hostStart);
  return out;
}

std::size_t CharacterCount(const std::string& text) {
  // Bytes of the form 10xxxxxx continue a character and are not counted.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

bool ValidHeaderValue(const std::string& value) {
  return std::all_of(value.begin(), value.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

}  // namespace http_text
}  // namespace kelvra
