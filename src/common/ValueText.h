#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KelvraMatch {

// Small readers for the text fields of server replies and records.
namespace ValueText {

// Splits at every separator; empty pieces are kept ("a,,b" gives three pieces, "" gives one).
std::vector<std::string> Split(std::string_view text, char separator);
// Without white space (spaces, tabs, CR, LF) at both ends.
std::string Trim(std::string_view text);
// A 32-bit decimal integer: optional sign, digits, white space allowed around it. Anything else,
// or a value out of range, gives nullopt.
std::optional<std::int32_t> ParseInt(std::string_view text);
// As ParseInt, digits only (no sign).
std::optional<std::int32_t> ParseUnsigned(std::string_view text);

}  // namespace ValueText
}  // namespace KelvraMatch
