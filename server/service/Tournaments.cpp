// Tournaments: the player's progress and lives (Tournament.php) and the public lists (Admin.php).
#include <algorithm>

#include "server/core/Text.h"
#include "server/core/TimeText.h"
#include "server/service/Services.h"
#include "server/service/Validation.h"
#include "server/store/Store.h"

namespace kelvra::server {

namespace {
// Why the player may not enter or play the tournament now, or nothing when they may.
std::optional<std::string> RunningProblem(const store::Tournament& t, int64_t now) {
  if (!t.available) return "Tournament is not available";
  if (now <= t.startAt) return "Tournament has not started yet";
  if (now >= t.endAt) return "Tournament has ended";
  return std::nullopt;
}

std::optional<std::string> EntryProblem(Db& db, const std::optional<store::Tournament>& t,
                                        const std::string& user, int64_t now) {
  if (!t) return "Tournament not found";
  if (auto p = RunningProblem(*t, now)) return p;
  auto row = store::ReadPlayerRow(db, user);
  if (!row || row->campaignLevel < t->minCampaignLevel) return "Campaign level too low for this tournament";
  auto level = store::EntryLevel(db, t->id, user);
  if (level && *level >= t->endLevel + 1) return "Tournament already finished";
  return std::nullopt;
}

std::string RecordLine(const store::Tournament& t) {
  return t.id + "|" + t.name + "|" + FormatUtcTimeText(t.startAt) + "|" + FormatUtcTimeText(t.endAt) + "|" +
         (t.available ? "1" : "0") + "|" + t.winners + "|" + std::to_string(t.startLevel) + "|" +
         std::to_string(t.endLevel) + "|" + std::to_string(t.cost) + "|" + std::to_string(t.minCampaignLevel);
}
}  // namespace

std::string Services::StartTournamentLevel(const std::string& data, const Caller& caller) {
  auto parts = Split(data, ',');
  if (parts.size() != 4) return "false|Malformed request";
  if (!IsCaller(caller, parts[0])) return "false|Please sign in first.";
  std::string user = *caller.user, tourId = parts[1];
  auto level = ParseInt(parts[2], 1, 300);
  const LevelFiles::File* file = level ? levels_.Find(true, *level) : nullptr;
  if (!file) return "false|Invalid level";
  if (parts[3] != file->digest) return "false|This level has changed, please update the game";
  store::Attempt attempt;
  attempt.username = user;
  attempt.game = store::GameKind::Tournament;
  attempt.tourId = tourId;
  attempt.level = *level;
  attempt.digest = file->digest;
  int64_t now = clock_->NowSec();
  int64_t wanted = *level;
  // Only the player's next level of a tournament that runs.
  return StartAttempt("StartTournamentLevel", caller, data, attempt,
                      [=](Db& db) -> std::optional<std::string> {
                        auto t = store::FindTournament(db, tourId);
                        if (!t) return "Tournament not found";
                        if (auto p = RunningProblem(*t, now)) return p;
                        auto entered = store::EntryLevel(db, tourId, user);
                        if (!entered) return "You have not entered this tournament";
                        if (*entered >= t->endLevel + 1) return "Tournament already finished";
                        if (*entered != wanted) return "This is not your next level";
                        return std::nullopt;
                      });
}

std::string Services::SaveTournament(const std::string& data, const std::string& playLog, const Caller& caller) {
  auto parts = Split(data, ',');
  if (parts.size() != 2 && parts.size() != 4) return "false|Malformed request";
  if (!IsCaller(caller, parts[0])) return "false|Please sign in first.";
  std::string user = *caller.user, tourId = parts[1];
  int64_t now = clock_->NowSec();
  int64_t minLevelSeconds = settings_.minLevelSeconds;
  std::optional<int64_t> entered;
  {
    auto db = readers_->Take();
    entered = store::EntryLevel(*db, tourId, user);
  }
  // Entering: no level is won yet, whatever else the request carries.
  if (!entered)
    return PlayerWrite(
        "SaveTournament", caller, data,
        [=](Db& db) -> std::string {
          auto t = store::FindTournament(db, tourId);
          if (!t) return "false|Tournament not found";
          if (store::EntryLevel(db, tourId, user)) return "false|You have already entered this tournament";
          if (auto p = EntryProblem(db, t, user, now)) return "false|" + *p;
          // Entering costs the entry fee, paid just before with the spend "Tournament_<id>".
          if (t->cost > 0 && store::LargestEntryFee(db, user, tourId).value_or(-1) < t->cost)
            return "false|Entry fee not paid";
          store::InsertEntry(db, tourId, user, 1, now);
          return "true|Entered the tournament|1";
        },
        "false|Saving failed, please try again.", "false|Too many requests, please slow down.");
  {
    // Refusals that need no replay.
    auto db = readers_->Take();
    auto t = store::FindTournament(*db, tourId);
    if (!t) return "false|Tournament not found";
    if (auto p = RunningProblem(*t, now)) return "false|" + *p;
    if (*entered >= t->endLevel + 1) return "false|Tournament already finished";
  }
  int64_t level = *entered;
  Writer::Job advance = [=](Db& db) -> std::string {
    auto t = store::FindTournament(db, tourId);
    if (!t) return "false|Tournament not found";
    if (auto p = RunningProblem(*t, now)) return "false|" + *p;
    // The level won must still be the player's next one.
    if (store::EntryLevel(db, tourId, user) != level) return "false|This is not your next level";
    if (level >= t->endLevel + 1) return "false|Tournament already finished";
    // One level per completed level's time: no level is won faster than the floor.
    auto reachedAt = store::EntryReachedAt(db, tourId, user).value_or(0);
    if (now - reachedAt < minLevelSeconds) return "false|Level finished too quickly";
    store::UpdateEntry(db, tourId, user, level + 1, now);
    return "true|Progress saved|" + std::to_string(level + 1);
  };
  // A game from before replays sends no attempt and no log: its levels cannot be taken.
  if (parts.size() == 2 || playLog.empty())
    return Refuse(ResultRefusal::OldClient, user, "false|Please update the game to save your results");
  auto score = ParseInt(parts[3], 0, INT32_MAX);
  if (!score) return "false|Invalid score";
  Claim claim;
  claim.user = user;
  claim.tournament = true;
  claim.game = store::GameKind::Tournament;
  claim.tourId = tourId;
  claim.level = level;
  claim.score = *score;
  claim.attemptId = parts[2];
  return VerifiedWrite("SaveTournament", caller, data + "\n" + playLog, claim, playLog, std::move(advance));
}

std::string Services::SaveTournamentLifes(const std::string& data, const Caller& caller) {
  auto parts = Split(data, ',');
  if (parts.size() != 3) return "false|Malformed request";
  if (!IsCaller(caller, parts[0])) return "false|Please sign in first.";
  auto lives = ParseInt(parts[1], 0, 5);
  if (!lives || !IsTimeNotAhead(parts[2], clock_->NowSec())) return "false|Invalid lives";
  std::string user = *caller.user, time = parts[2];
  return PlayerWrite(
      "SaveTournamentLifes", caller, data,
      [=](Db& db) {
        store::SaveTournamentLives(db, user, *lives, time);
        return std::string("true|Lives saved");
      },
      "false|Saving failed, please try again.", "false|Too many requests, please slow down.");
}

std::string Services::GetTournamentData(const std::string& data, const Caller& caller) {
  if (!IsCaller(caller, data)) return "false|Please sign in first.";
  auto db = readers_->Take();
  std::string lines;
  for (const auto& e : store::EntriesOf(*db, *caller.user))
    lines += e.tourId + "," + std::to_string(e.level) + "\n";
  return "true|" + lines;
}

std::string Services::GetTournamentLifes(const std::string& data, const Caller& caller) {
  if (!IsCaller(caller, data)) return "false|Please sign in first.";
  auto db = readers_->Take();
  auto lives = store::FindTournamentLives(*db, *caller.user);
  if (!lives) return "true|";
  return "true|" + std::to_string(lives->lives) + "," + lives->lastChanged;
}

std::string Services::IsAllowedPlayTournament(const std::string& data, const Caller& caller) {
  auto parts = Split(data, ',');
  if (parts.size() != 2) return "false|Malformed request";
  if (!IsCaller(caller, parts[0])) return "false|Please sign in first.";
  auto db = readers_->Take();
  if (auto p = EntryProblem(*db, store::FindTournament(*db, parts[1]), *caller.user, clock_->NowSec()))
    return "false|" + *p;
  return "true|You may play this tournament";
}

std::string Services::TournamentList() {
  auto db = readers_->Take();
  std::string lines;
  for (const auto& t : store::ListTournaments(*db)) lines += RecordLine(t) + "\n";
  return "true#" + lines;
}

std::string Services::TournamentLeaderboard(const std::string& data, bool botsOnly) {
  auto parts = Split(data, ',');
  if (parts.size() > 2 || (!botsOnly && parts.size() != 2)) return "false#Malformed request";
  auto page = parts.size() == 2 ? ParseInt(parts[1], 1, 1'000'000) : std::optional<int64_t>(1);
  if (!page) return "false#Invalid page";
  auto db = readers_->Take();
  if (!store::FindTournament(*db, parts[0])) return "false#Tournament not found";
  int64_t perPage = config_.leaderboardPageSize;
  int64_t count = store::TournamentRankCount(*db, parts[0], botsOnly);
  int64_t pages = std::max<int64_t>(1, (count + perPage - 1) / perPage);
  std::string rows;
  for (const auto& r : store::TournamentRankPage(*db, parts[0], (*page - 1) * perPage, perPage, botsOnly)) {
    rows += std::to_string(r.matchId) + "|" + r.name + "|" + std::to_string(r.level) + "|" + parts[0] + "|" +
            FormatUtcTimeText(r.reachedAt) + "|" + (r.isBot ? "1" : "0") + "\n";
  }
  return "true#" + rows + "#" + std::to_string(pages);
}

std::string Services::TournamentRank(const std::string& data) {
  auto parts = Split(data, ',');
  if (parts.size() != 2) return "false#Malformed request";
  auto db = readers_->Take();
  if (!store::FindTournament(*db, parts[0])) return "false#Tournament not found";
  auto rank = store::TournamentRankOf(*db, parts[0], parts[1]);
  if (!rank) return "false#Not in this tournament";
  return "true#" + std::to_string(*rank) + "#" + std::to_string(store::TournamentRankCount(*db, parts[0], false));
}

std::string Services::WinnerList(const std::string& data) {
  auto db = readers_->Take();
  auto t = store::FindTournament(*db, data);
  if (!t) return "false#Tournament not found";
  return "true#" + t->winners;
}

}  // namespace kelvra::server
