#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KelvraMatch {

// Splits at every separator; no trimming, empty fields count ("a||" is three fields).
std::vector<std::string> SplitText(std::string_view text, char separator);

// The whole text as a 32-bit decimal integer (optional leading "-"), or nullopt: no spaces, no
// trailing characters, no overflow.
std::optional<std::int32_t> ParseInt32(std::string_view text);

// Text for a diagnostic line: at most `maxChars` characters, control characters as "\n" etc.
std::string LogExcerpt(std::string_view text, std::size_t maxChars = 120);

}  // namespace KelvraMatch
