/*
 * Turns leaderboard replies into sorted rows. A page is cut into lines, each line into fields, and
 * the finished rows are ordered by CompareTo through the stable Sort. The two row kinds treat bad
 * numbers differently: one unreadable tournament number rejects the whole page, while a campaign
 * row logs it and keeps the default.
 */
#include "tournament/LeaderboardData.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Log.h"
#include "common/ValueText.h"

namespace KelvraMatch {

namespace {

constexpr int kMaxLevel = 300;

// Splits at line breaks, and at '#' too when asked; campaign pages must not ask, since '#'
// separates their fields. With alsoHash, "a#b\r\n\nc" gives a, b and c.
std::vector<std::string> Lines(const std::string& text, bool alsoHash) {
  std::vector<std::string> out;
  std::string current;
  auto flush = [&] {
    if (!current.empty() && current.back() == '\r') current.pop_back();
    if (!current.empty()) out.push_back(current);
    current.clear();
  };
  for (char c : text) {
    if (c == '\n' || (alsoHash && c == '#')) {
      flush();
    } else {
      current += c;
    }
  }
  // The last piece may have no separator after it, so it needs its own flush.
  flush();
  return out;
}

}  // namespace

int LeaderboardData::CompareTo(const LeaderboardData& anotherPlayer) const {
  // A negative result puts this row first, so level 12 against level 9 gives -1.
  if (anotherPlayer.level < level) return -1;
  if (anotherPlayer.level > level) return 1;
  if (dateFinished < anotherPlayer.dateFinished) return -1;
  if (dateFinished > anotherPlayer.dateFinished) return 1;
  return 0;
}

std::string LeaderboardData::ToString() const { return name + ":" + std::to_string(level); }

// ---- tournament rows

std::optional<TourLeaderboardData> TourLeaderboardData::Parse(const std::string& line) {
  TourLeaderboardData row;
  const auto f = ValueText::Split(line, '|');
  // A short row is not a parse failure: ParsePage keeps it, with level 0 and an empty name.
  if (f.size() < 6) {
    kelvra::Log::Write("TourLeaderboardData error!");
    return row;
  }
  const auto level = ValueText::ParseInt(f[2]);
  const auto bot = ValueText::ParseInt(f[5]);
  if (!level || !bot) return std::nullopt;
  row.matchId = f[0];
  row.name = f[1].empty() ? "-" : f[1];
  // Clamped before sorting, so 450 and 300 both become 300 and the finish date decides.
  row.level = std::clamp(*level, 0, kMaxLevel);
  row.tourId = f[3];
  row.dateFinished = ParseTimeOrEarliest(f[4]);
  row.isBot = *bot == 1;
  return row;
}

TourLeaderboardData::TourLeaderboardData(const std::string& line) {
  auto row = Parse(line);
  if (!row) throw std::invalid_argument("unreadable number in leaderboard row: " + line);
  *this = std::move(*row);
}

std::optional<std::vector<TourLeaderboardData>> TourLeaderboardData::ParsePage(const std::string& text) {
  std::vector<TourLeaderboardData> rows;
  for (const auto& line : Lines(text, true)) {
    auto row = Parse(line);
    if (!row) {
      kelvra::Log::Write("Leaderboard page dropped, unreadable number in: " + line);
      return std::nullopt;
    }
    rows.push_back(std::move(*row));
  }
  Sort(rows);
  return rows;
}

// ---- campaign rows

CampaignLeaderboardData::CampaignLeaderboardData(const std::string& row) {
  const auto f = ValueText::Split(row, '#');
  // Only logged: the size checks below still read whichever fields are there.
  if (f.size() < 4) kelvra::Log::Write("CampaignLeaderboardData error! " + row);
  name = f[0].empty() ? "-" : f[0];
  if (f.size() > 1) {
    if (auto value = ValueText::ParseInt(f[1])) {
      level = std::clamp(*value, 0, kMaxLevel);
    } else {
      kelvra::Log::Write("Unreadable leaderboard level: " + row);
    }
  }
  if (f.size() > 2) dateFinished = ParseTimeOrEarliest(f[2]);
  if (f.size() > 3) {
    if (auto value = ValueText::ParseInt(f[3])) {
      isBot = *value == 1;
    } else {
      kelvra::Log::Write("Unreadable leaderboard bot flag: " + row);
    }
  }
}

std::vector<CampaignLeaderboardData> CampaignLeaderboardData::ParsePage(const std::string& description) {
  std::vector<CampaignLeaderboardData> rows;
  for (const auto& line : Lines(description, false)) rows.emplace_back(line);
  Sort(rows);
  return rows;
}

}  // namespace KelvraMatch
