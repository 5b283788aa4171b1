// Campaign progress and the campaign leaderboard (Campaign.php).
#include <algorithm>
#include <map>

#include "server/core/Text.h"
#include "server/core/TimeText.h"
#include "server/service/Services.h"
#include "server/store/Store.h"

namespace kelvra::server {

namespace {
// Also bounds the levels read from stored progress, and is the limit when neither the settings nor
// the configuration gives a level count.
constexpr int64_t kMaxCampaignLevel = 9999;

// Progress text "level:stars,...", best stars per level, ordered by level.
std::map<int64_t, int64_t> ReadProgress(const std::string& text) {
  std::map<int64_t, int64_t> stars;
  if (text.empty()) return stars;
  for (const auto& piece : Split(text, ',')) {
    auto pair = Split(piece, ':');
    if (pair.size() != 2) continue;
    auto level = ParseInt(pair[0], 1, kMaxCampaignLevel);
    auto star = ParseInt(pair[1], 0, 3);
    if (level && star) stars[*level] = std::max(stars[*level], *star);
  }
  return stars;
}

std::string WriteProgress(const std::map<int64_t, int64_t>& stars) {
  std::string out;
  for (const auto& [level, star] : stars) {
    if (!out.empty()) out += ',';
    out += std::to_string(level) + ":" + std::to_string(star);
  }
  return out;
}

// The highest level with stars, or the campaign level the row holds.
int64_t ReachedLevel(const store::PlayerRow& row) {
  int64_t reached = row.campaignLevel;
  for (const auto& [l, s] : ReadProgress(row.progress))
    if (s > 0) reached = std::max(reached, l);
  return reached;
}
}  // namespace

int64_t Services::ShippedCampaignLevels() const {
  if (settings_.campaignLevels > 0) return settings_.campaignLevels;
  if (levels_.Count(false) > 0) return levels_.Count(false);
  return config_.campaignLevels > 0 ? config_.campaignLevels : kMaxCampaignLevel;
}

std::string Services::StartCampaignLevel(const std::string& data, const Caller& caller) {
  auto parts = Split(data, ',');
  if (parts.size() != 3) return "false|Malformed request";
  if (!IsCaller(caller, parts[0])) return "false|Please sign in first.";
  auto level = ParseInt(parts[1], 1, kMaxCampaignLevel);
  const LevelFiles::File* file = level && *level <= ShippedCampaignLevels() ? levels_.Find(false, *level) : nullptr;
  if (!file) return "false|Invalid level";
  if (parts[2] != file->digest) return "false|This level has changed, please update the game";
  store::Attempt attempt;
  attempt.username = *caller.user;
  attempt.game = store::GameKind::Campaign;
  attempt.level = *level;
  attempt.digest = file->digest;
  std::string user = *caller.user;
  int64_t wanted = *level;
  return StartAttempt("StartCampaignLevel", caller, data, attempt,
                      [user, wanted](Db& db) -> std::optional<std::string> {
                        auto row = store::ReadPlayerRow(db, user);
                        if (!row) return "Player not found";
                        if (wanted > ReachedLevel(*row) + 1) return "Level not reached yet";
                        return std::nullopt;
                      });
}

std::string Services::SaveCampaignLevel(const std::string& data, const std::string& playLog,
                                        const Caller& caller) {
  auto parts = Split(data, ',');
  if (parts.size() != 3 && parts.size() != 5) return "false|Malformed request";
  if (!IsCaller(caller, parts[0])) return "false|Please sign in first.";
  auto level = ParseInt(parts[1], 1, kMaxCampaignLevel);
  auto star = ParseInt(parts[2], 0, 3);
  if (!level || !star) return "false|Invalid level or stars";
  if (*level > ShippedCampaignLevels()) return "false|Invalid level or stars";
  std::string user = *caller.user;
  int64_t now = clock_->NowSec();
  Writer::Job progress = [=](Db& db) {
    auto row = store::ReadPlayerRow(db, user);
    if (!row) return std::string("false|Player not found");
    auto stars = ReadProgress(row->progress);
    // Levels are played in order: one past the highest level reached at most.
    if (*level > ReachedLevel(*row) + 1) return std::string("false|Level not reached yet");
    auto it = stars.find(*level);
    if (it != stars.end() && it->second >= *star) return std::string("true|Progress kept");
    stars[*level] = *star;
    int64_t highest = 0;
    for (const auto& [l, s] : stars)
      if (s > 0) highest = std::max(highest, l);
    int64_t reachedAt = row->campaignReachedAt;
    if (highest > row->campaignLevel) reachedAt = now;
    store::UpdateProgress(db, user, WriteProgress(stars), std::max(highest, row->campaignLevel), reachedAt);
    return std::string("true|Progress saved");
  };
  // A game from before replays sends no attempt and no log: its results cannot be taken.
  if (parts.size() == 3 || playLog.empty())
    return Refuse(ResultRefusal::OldClient, user, "false|Please update the game to save your results");
  auto score = ParseInt(parts[4], 0, INT32_MAX);
  if (!score) return "false|Invalid score";
  Claim claim;
  claim.user = user;
  claim.level = *level;
  claim.stars = *star;
  claim.score = *score;
  claim.attemptId = parts[3];
  return VerifiedWrite("SaveCampaignLevel", caller, data + "\n" + playLog, claim, playLog, std::move(progress));
}

std::string Services::CampaignLeaderboard(const std::string& data) {
  auto page = ParseInt(data, 1, 1'000'000);
  if (!page) return "false|Invalid page";
  int64_t perPage = config_.leaderboardPageSize;
  auto db = readers_->Take();
  int64_t count = store::CampaignRankCount(*db);
  int64_t pages = std::max<int64_t>(1, (count + perPage - 1) / perPage);
  std::string rows;
  for (const auto& r : store::CampaignRankPage(*db, (*page - 1) * perPage, perPage)) {
    rows += r.name + "#" + std::to_string(r.level) + "#" + FormatUtcTimeText(r.reachedAt) + "#" +
            (r.isBot ? "1" : "0") + "\n";
  }
  return "true|" + rows + "|" + std::to_string(pages);
}

}  // namespace kelvra::server
