#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvra::server {

// Wire values the server stores or echoes. Each check keeps out the separators of the reply
// lines ("|", "#", ",", line breaks) wherever a value travels inside one.
bool IsBoostListText(std::string_view text);  // "type:count,..." or ""
bool IsGrantText(std::string_view text);      // "dd/MM/yyyy HH:mm:ss,minutes" or ""
// Times and grants the game writes, against the server's clock (seconds): a UTC time text not
// ahead of it, and a grant that starts no later and adds at most one of the largest grant to
// the one stored (or to now).
bool IsTimeNotAhead(std::string_view timeText, int64_t nowSec);
bool IsPlausibleGrant(std::string_view grant, std::string_view storedGrant, int64_t nowSec,
                      int64_t largestGrantMinutes);
bool IsEmailShape(std::string_view email);
// A user name the server accepts on registration (length rules are checked separately).
bool HasOnlyNameChars(std::string_view name);
// An id or name of a tournament: printable text without the separators.
bool IsRecordText(std::string_view text, size_t maxLen);
// A description of a coin spend: printable, at most 64 characters, no "|" or line break.
bool IsSpendDescription(std::string_view text);
// Idempotency-Key header: 1 to 128 visible ASCII characters.
bool IsIdempotencyKey(std::string_view key);

}  // namespace kelvra::server
