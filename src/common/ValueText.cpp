/*
 * Reads trimmed text fields and numbers, more leniently than ParseInt32, which refuses outer white
 * space and a leading plus.
 */
#include "common/ValueText.h"

#include <charconv>

#include "common/ReplyText.h"

namespace KelvraMatch::ValueText {

std::vector<std::string> Split(std::string_view text, char separator) { return SplitText(text, separator); }

std::string Trim(std::string_view text) {
  constexpr std::string_view ws = " \t\r\n";
  const std::size_t first = text.find_first_not_of(ws);
  if (first == std::string_view::npos) return "";
  // Needs no check: a first character that isn't white space means there is also a last one.
  const std::size_t last = text.find_last_not_of(ws);
  return std::string(text.substr(first, last - first + 1));
}

std::optional<std::int32_t> ParseInt(std::string_view text) {
  const std::string t = Trim(text);
  // A view into t, so t has to stay alive until parsing is done.
  std::string_view v = t;
  if (!v.empty() && v.front() == '+') {
    v.remove_prefix(1);
    // from_chars takes a minus but no plus, so the plus is removed by hand. Without this test
    // "+-5" would then read as -5.
    if (!v.empty() && (v.front() == '+' || v.front() == '-')) return std::nullopt;
  }
  if (v.empty()) return std::nullopt;
  std::int32_t value = 0;
  const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  if (ec != std::errc() || ptr != v.data() + v.size()) return std::nullopt;
  return value;
}

std::optional<std::int32_t> ParseUnsigned(std::string_view text) {
  const std::string t = Trim(text);
  // Testing the first character is enough to rule out a sign; ParseInt refuses non-digits further
  // on.
  if (t.empty() || t.front() < '0' || t.front() > '9') return std::nullopt;
  return ParseInt(t);
}

}  // namespace KelvraMatch::ValueText
