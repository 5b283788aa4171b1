/*
 * Splits and parses reply text strictly, and makes raw text fit for a single log line.
 */
#include "common/ReplyText.h"

#include <charconv>
#include <cstdio>

namespace KelvraMatch {

std::vector<std::string> SplitText(std::string_view text, char separator) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      fields.emplace_back(text.substr(start));
      return fields;
    }
    fields.emplace_back(text.substr(start, at - start));
    // A separator at the very end leaves start at the text's length, which substr accepts, so the
    // last field is empty.
    start = at + 1;
  }
}

std::optional<std::int32_t> ParseInt32(std::string_view text) {
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
  // from_chars stops at the first character it can't use, so "12a" fails on ptr and an overflow
  // fails on ec.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::string LogExcerpt(std::string_view text, std::size_t maxChars) {
  std::string out;
  std::size_t shown = 0;
  for (char c : text) {
    // Tested before a character is taken, so a text of exactly maxChars gets no dots. Escapes
    // count as one character, so the output can be longer than maxChars.
    if (shown == maxChars) {
      out += "...";
      break;
    }
    ++shown;
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters.
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (u < 0x20 || u == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace KelvraMatch
