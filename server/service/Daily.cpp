// The daily challenge (Campaign.php): each day (UTC) one campaign level and one seed for
// everyone, played once a day, verified by replay like every result, ranked by score.
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "server/core/Text.h"
#include "server/core/TimeText.h"
#include "server/service/Services.h"
#include "server/store/Store.h"

namespace kelvra::server {

namespace {
constexpr int64_t kDaySec = 24 * 3600;

std::string DayText(int64_t dayNumber) {
  std::chrono::year_month_day d{std::chrono::sys_days{std::chrono::days{dayNumber}}};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(d.year()), unsigned(d.month()), unsigned(d.day()));
  return text;
}

// "YYYY-MM-DD" as days since 1970-01-01, or nothing when it is no date.
std::optional<int64_t> DayNumber(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto y = ParseInt(std::string(text.substr(0, 4)), 2000, 9999);
  auto m = ParseInt(std::string(text.substr(5, 2)), 1, 12);
  auto d = ParseInt(std::string(text.substr(8, 2)), 1, 31);
  if (!y || !m || !d) return std::nullopt;
  std::chrono::year_month_day ymd{std::chrono::year(int(*y)), std::chrono::month(unsigned(*m)),
                                  std::chrono::day(unsigned(*d))};
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::sys_days(ymd).time_since_epoch().count();
}

int64_t Today(int64_t nowSec) { return nowSec >= 0 ? nowSec / kDaySec : (nowSec - kDaySec + 1) / kDaySec; }

// The level of a day nobody chose: the same for every process and every database, spread over
// the shipped campaign by a mix of the day's number.
int64_t LevelOfDay(int64_t dayNumber, int64_t levels) {
  uint64_t z = static_cast<uint64_t>(dayNumber) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return 1 + static_cast<int64_t>(z % static_cast<uint64_t>(std::max<int64_t>(1, levels)));
}

// The day's seed is the server's secret until the day's first attempt: a day to come cannot be
// played ahead from its date.
uint64_t NewDailySeed() {
  uint64_t seed = 0;
  while (seed == 0) randombytes_buf(&seed, sizeof seed);
  return seed;
}
}  // namespace

std::string Services::UtcDayText(int64_t unixSec) { return DayText(Today(unixSec)); }

store::DailyChallenge Services::DailyChallengeOf(int64_t dayNumber) {
  const std::string day = DayText(dayNumber);
  {
    auto db = readers_->Take();
    if (auto found = store::FindDailyChallenge(*db, day)) return *found;
  }
  uint64_t seed = settings_.newSeed ? settings_.newSeed() : NewDailySeed();
  store::DailyChallenge picked{day, LevelOfDay(dayNumber, ShippedCampaignLevels()), seed ? seed : 1, "",
                               clock_->NowSec()};
  // Whichever process writes first decides; the others read its row.
  auto kept = std::make_shared<store::DailyChallenge>(picked);
  std::string r = writer_->Run(
      [kept](Db& db) {
        *kept = store::KeepDailyChallenge(db, *kept);
        return std::string("ok");
      },
      "failed");
  if (r != "ok") throw DbError("the daily challenge could not be kept");
  return *kept;
}

std::optional<std::string> Services::SetDailyLevel(Db& db, const std::string& day, int64_t level,
                                                   int64_t campaignLevels, const std::string& operatorName,
                                                   int64_t nowSec) {
  auto number = DayNumber(day);
  if (!number) return "The day must be a date written YYYY-MM-DD.";
  // The day being played keeps its board: only a day to come can be set.
  if (*number <= Today(nowSec)) return "Only a day after today (UTC) can be set.";
  if (level < 1 || level > campaignLevels)
    return "The level must be a campaign level from 1 to " + std::to_string(campaignLevels) + ".";
  store::SetDailyChallenge(db, {day, level, NewDailySeed(), operatorName, nowSec});
  return std::nullopt;
}

std::string Services::GetDailyChallenge(const std::string& data, const Caller& caller) {
  const int64_t now = clock_->NowSec(), today = Today(now);
  int64_t day = today;
  if (data == "yesterday") {
    day = today - 1;
  } else if (!data.empty() && data != "today") {
    auto asked = DayNumber(data);
    if (!asked || *asked > today) return "false|No such daily challenge";
    day = *asked;
  }
  store::DailyChallenge c = DailyChallengeOf(day);
  int64_t secondsLeft = day == today ? (today + 1) * kDaySec - now : 0;
  int64_t mine = -1;
  if (caller.user) {
    auto db = readers_->Take();
    mine = store::DailyScoreOf(*db, c.day, *caller.user).value_or(-1);
  }
  return "true|" + c.day + "|" + std::to_string(c.level) + "," + std::to_string(secondsLeft) + "," +
         std::to_string(mine);
}

std::string Services::StartDailyChallenge(const std::string& data, const Caller& caller) {
  auto parts = Split(data, ',');
  if (parts.size() != 3) return "false|Malformed request";
  if (!IsCaller(caller, parts[0])) return "false|Please sign in first.";
  auto day = DayNumber(parts[1]);
  if (!day) return "false|No such daily challenge";
  if (*day != Today(clock_->NowSec())) return "false|This daily challenge has ended";
  store::DailyChallenge c = DailyChallengeOf(*day);
  const LevelFiles::File* file = levels_.Find(false, c.level);
  if (!file) return "false|Invalid level";
  if (parts[2] != file->digest) return "false|This level has changed, please update the game";
  store::Attempt attempt;
  attempt.username = *caller.user;
  attempt.game = store::GameKind::Daily;
  attempt.tourId = c.day;
  attempt.level = c.level;
  attempt.digest = file->digest;
  attempt.seed = c.seed;  // everyone's board of the day
  std::string user = *caller.user, dayText = c.day;
  return StartAttempt("StartDailyChallenge", caller, data, attempt,
                      [user, dayText](Db& db) -> std::optional<std::string> {
                        if (store::DailyScoreOf(db, dayText, user)) return "You have played today's challenge";
                        return std::nullopt;
                      });
}

std::string Services::SaveDailyChallenge(const std::string& data, const std::string& playLog,
                                         const Caller& caller) {
  auto parts = Split(data, ',');
  if (parts.size() != 4) return "false|Malformed request";
  if (!IsCaller(caller, parts[0])) return "false|Please sign in first.";
  auto day = DayNumber(parts[1]);
  if (!day || *day > Today(clock_->NowSec())) return "false|No such daily challenge";
  auto score = ParseInt(parts[3], 0, INT32_MAX);
  if (!score) return "false|Invalid score";
  if (playLog.empty())
    return Refuse(ResultRefusal::OldClient, *caller.user, "false|Please update the game to save your results");
  std::optional<store::DailyChallenge> c;
  {
    auto db = readers_->Take();
    c = store::FindDailyChallenge(*db, parts[1]);
  }
  if (!c) return "false|No such daily challenge";
  Claim claim;
  claim.user = *caller.user;
  claim.game = store::GameKind::Daily;
  claim.tourId = c->day;
  claim.level = c->level;
  claim.score = *score;
  claim.attemptId = parts[2];
  claim.seed = c->seed;
  std::string user = *caller.user, dayText = c->day;
  int64_t dayNumber = *day;
  auto clock = clock_;
  Writer::Job record = [=](Db& db) -> std::string {
    // A day's ranking is final once the day is over.
    if (Today(clock->NowSec()) != dayNumber) return "false|This daily challenge has ended";
    if (!store::InsertDailyScore(db, dayText, user, *score, clock->NowMs()))
      return "false|You have played today's challenge";
    return "true|Score saved";
  };
  return VerifiedWrite("SaveDailyChallenge", caller, data + "\n" + playLog, claim, playLog, std::move(record));
}

std::string Services::DailyLeaderboard(const std::string& data) {
  auto parts = Split(data, ',');
  if (parts.size() != 2) return "false|Malformed request";
  const int64_t today = Today(clock_->NowSec());
  std::optional<int64_t> day = parts[0].empty() || parts[0] == "today" ? std::optional<int64_t>(today)
                               : parts[0] == "yesterday"                ? std::optional<int64_t>(today - 1)
                                                                        : DayNumber(parts[0]);
  if (!day || *day > today) return "false|No such daily challenge";
  auto page = ParseInt(parts[1], 1, 1'000'000);
  if (!page) return "false|Invalid page";
  const std::string dayText = DayText(*day);
  int64_t perPage = config_.leaderboardPageSize;
  auto db = readers_->Take();
  int64_t count = store::DailyRankCount(*db, dayText);
  int64_t pages = std::max<int64_t>(1, (count + perPage - 1) / perPage);
  std::string rows;
  for (const auto& r : store::DailyRankPage(*db, dayText, (*page - 1) * perPage, perPage))
    rows += r.name + "#" + std::to_string(r.score) + "#" + FormatUtcTimeText(r.atSec) + "#" + (r.isBot ? "1" : "0") +
            "\n";
  return "true|" + rows + "|" + std::to_string(pages) + "|" + dayText;
}

}  // namespace kelvra::server
