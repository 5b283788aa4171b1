#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/store/Database.h"

// Levels started (attempts) and the verified runs kept for watching (migrations 110, 111).
namespace kelvra::server::store {

// A daily challenge's attempt keeps its day ("YYYY-MM-DD") where a tournament's keeps its id.
enum class GameKind : int64_t { Campaign = 0, Tournament = 1, Daily = 2 };
enum class AttemptState : int64_t { Open = 0, Won = 1, Lost = 2 };

struct Attempt {
  std::string id;
  std::string username;
  GameKind game = GameKind::Campaign;
  std::string tourId;  // "" in the campaign
  int64_t level = 0;
  std::string digest;
  uint64_t seed = 0;
  int64_t startedMs = 0;
  AttemptState state = AttemptState::Open;
};

// Ends the player's open attempt of the same game type as lost, then records this one (open).
void StartAttempt(Db& db, const Attempt& attempt);
std::optional<Attempt> FindAttempt(Db& db, std::string_view id);
// Ends an open attempt; false when it was not open (used or ended meanwhile).
bool EndAttempt(Db& db, std::string_view id, AttemptState state, int64_t nowMs);
// Turns an attempt ended as won into lost (its result was not taken after all).
void MarkAttemptLost(Db& db, std::string_view id);
// Deletes up to `limit` attempts started before `beforeMs`; returns how many.
int64_t DeleteAttemptsBefore(Db& db, int64_t beforeMs, int64_t limit);

struct Run {
  std::string username;
  GameKind game = GameKind::Campaign;
  std::string tourId;
  int64_t level = 0;
  uint64_t seed = 0;
  std::string log;
  int64_t score = 0;
  int64_t stars = 0;
  int64_t verifiedAt = 0;
};
// Keeps the run as the player's last of its game type (and tournament), unless the one kept
// is of a higher level.
void SaveRun(Db& db, const Run& run);
// The run kept for the player, unless the player is banned.
std::optional<Run> FindRun(Db& db, std::string_view username, GameKind game, std::string_view tourId);
// Deletes up to `limit` runs verified before `beforeSec` whose player is not among the first
// `keepTop` rows of the leaderboard the run belongs to; returns how many.
int64_t PruneRuns(Db& db, int64_t beforeSec, int64_t keepTop, int64_t limit);

}  // namespace kelvra::server::store
