#include "server/service/Validation.h"

#include <algorithm>
#include <optional>

#include "server/core/Text.h"
#include "server/core/TimeText.h"

namespace kelvra::server {

// The gaps count as unknown types: "3:5,99:1" passes the list check, "7:1" does not.
static bool IsBoostType(int64_t t) { return (t >= 0 && t <= 6) || (t >= 10 && t <= 15) || t == 99; }

bool IsBoostListText(std::string_view text) {
  if (text.empty()) return true;
  if (text.size() > 512) return false;
  for (const auto& entry : Split(text, ',')) {
    auto parts = Split(entry, ':');
    if (parts.size() != 2) return false;
    auto type = ParseInt(parts[0], 0, 99);
    auto count = ParseInt(parts[1], 0, 1'000'000);
    if (!type || !IsBoostType(*type) || !count || parts[0][0] == '-' || parts[1][0] == '-') return false;
  }
  return true;
}

bool IsGrantText(std::string_view text) {
  if (text.empty()) return true;
  auto parts = Split(text, ',');
  if (parts.size() != 2 || !IsTimeText(parts[0])) return false;
  return ParseInt(parts[1], 0, 10'000'000).has_value();
}

namespace {
// The game's clock is the server's Date header carried on by its own monotonic clock, and it
// distrusts a later Date this far off; a time further ahead of the server was not written by it.
constexpr int64_t kClientClockSkewSec = 120;

// When the grant text's play without lives ends; nothing for no grant (or text that does not read).
std::optional<int64_t> GrantEndSec(std::string_view grant) {
  auto comma = grant.find(',');
  if (grant.empty() || comma == std::string_view::npos) return std::nullopt;
  auto start = ParseUtcTimeText(grant.substr(0, comma));
  auto minutes = ParseInt(grant.substr(comma + 1), 0, 10'000'000);
  if (!start || !minutes) return std::nullopt;
  return *start + *minutes * 60;
}
}  // namespace

bool IsTimeNotAhead(std::string_view timeText, int64_t nowSec) {
  auto at = ParseUtcTimeText(timeText);
  return at && *at <= nowSec + kClientClockSkewSec;
}

bool IsPlausibleGrant(std::string_view grant, std::string_view storedGrant, int64_t nowSec,
                      int64_t largestGrantMinutes) {
  if (grant.empty()) return true;
  if (!IsGrantText(grant) || !IsTimeNotAhead(grant.substr(0, grant.find(',')), nowSec)) return false;
  // One boost adds at most the largest grant: to a grant that still runs (extending keeps its
  // start), else from now. A stored grant that starts ahead of the clock counts as none.
  int64_t from = nowSec;
  if (auto storedEnd = GrantEndSec(storedGrant);
      storedEnd && IsTimeNotAhead(storedGrant.substr(0, storedGrant.find(',')), nowSec))
    from = std::max(from, *storedEnd);
  return *GrantEndSec(grant) <= from + largestGrantMinutes * 60 + kClientClockSkewSec;
}

static bool IsAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsEmailShape(std::string_view email) {
  if (email.size() > 254) return false;
  size_t at = email.find('@');
  if (at == std::string_view::npos || at == 0 || at > 64 || email.find('@', at + 1) != std::string_view::npos)
    return false;
  std::string_view local = email.substr(0, at), domain = email.substr(at + 1);
  for (char c : local)
    if (!IsAlnum(c) && std::string_view(".!$%&'*+/=?^_`{}~-").find(c) == std::string_view::npos) return false;
  if (local.front() == '.' || local.back() == '.') return false;
  if (domain.size() < 3 || domain.find('.') == std::string_view::npos) return false;
  if (domain.front() == '.' || domain.back() == '.' || domain.front() == '-' ||
      domain.find("..") != std::string_view::npos)
    return false;
  for (char c : domain)
    if (!IsAlnum(c) && c != '-' && c != '.') return false;
  return true;
}

bool HasOnlyNameChars(std::string_view name) {
  return IsValidUtf8(name) && !HasControlChars(name) && !ContainsAny(name, ",|#:") && name.front() != ' ' &&
         name.back() != ' ';
}

bool IsRecordText(std::string_view text, size_t maxLen) {
  return !text.empty() && Utf8Length(text) <= maxLen && IsValidUtf8(text) && !HasControlChars(text) &&
         !ContainsAny(text, ",|#:");
}

bool IsSpendDescription(std::string_view text) {
  return !text.empty() && Utf8Length(text) <= 64 && IsValidUtf8(text) && !HasControlChars(text) &&
         !ContainsAny(text, "|#");
}

bool IsIdempotencyKey(std::string_view key) {
  if (key.empty() || key.size() > 128) return false;
  for (char c : key)
    if (c <= 0x20 || c >= 0x7F) return false;
  return true;
}

}  // namespace kelvra::server
