#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvra::server {

// The game's time text "dd/MM/yyyy HH:mm:ss", in the server's local time (for operators).
std::string FormatTimeText(int64_t unixSec);
// The same text in UTC: every time the game reads from the server (tournament dates, leaderboard
// rows), so a player in any time zone sees the same instants.
std::string FormatUtcTimeText(int64_t unixSec);
// True when the text has exactly that shape and names a real calendar date and time.
bool IsTimeText(std::string_view text);
// Local time text back to seconds since the epoch.
std::optional<int64_t> ParseTimeText(std::string_view text);
// The same text read as UTC: the game writes the times of lives and grants in UTC.
std::optional<int64_t> ParseUtcTimeText(std::string_view text);

// RFC 7231 IMF-fixdate for the Date header, e.g. "Tue, 22 Dec 2026 22:10:46 GMT".
std::string FormatHttpDate(int64_t unixSec);

}  // namespace kelvra::server
