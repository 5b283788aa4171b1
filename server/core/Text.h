#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvra::server {

// Splits at every occurrence of sep; empty pieces are kept.
std::vector<std::string> Split(std::string_view text, char sep);
// Splits into at most maxParts pieces; the last piece keeps the rest of the text.
std::vector<std::string> SplitN(std::string_view text, char sep, size_t maxParts);

// Strict decimal integer: optional '-', digits only, within [minValue, maxValue].
std::optional<int64_t> ParseInt(std::string_view text, int64_t minValue, int64_t maxValue);

bool IEquals(std::string_view a, std::string_view b);  // ASCII case-insensitive
std::string ToLowerAscii(std::string_view text);

bool IsValidUtf8(std::string_view text);
size_t Utf8Length(std::string_view text);  // code points; assumes valid UTF-8
bool HasControlChars(std::string_view text);
bool ContainsAny(std::string_view text, std::string_view chars);

// Replaces control characters so a value can be put on a log line safely.
std::string ForLog(std::string_view text, size_t maxLen = 64);

}  // namespace kelvra::server
