#include "server/store/AttemptStore.h"

#include <string>

namespace kelvra::server::store {

namespace {
// The seed's 64 bits in a signed column and back.
int64_t SeedColumn(uint64_t seed) { return static_cast<int64_t>(seed); }
uint64_t SeedValue(int64_t column) { return static_cast<uint64_t>(column); }

// Up to `limit` runs of one game kind played on many boards (tournaments, days), verified before
// `beforeSec`, that are not among the first `keepTop` places of their board; `ranked` gives each
// player's place on each board (username, board, place).
int64_t PruneBoardRuns(Db& db, GameKind game, const char* ranked, int64_t beforeSec, int64_t keepTop,
                       int64_t limit) {
  const std::string kind = std::to_string(static_cast<int64_t>(game));
  const std::string sql =
      "DELETE FROM verified_runs WHERE game_type = " + kind + " AND (username, tour_id) IN (" +
      "SELECT username, tour_id FROM verified_runs WHERE game_type = " + kind + " AND verified_at < ?1 " +
      "AND (username, tour_id) NOT IN (SELECT username, board FROM (" + ranked + ") ranked WHERE place <= ?2) " +
      "ORDER BY verified_at LIMIT ?3)";
  db.Prepare(sql).Bind(1, beforeSec).Bind(2, keepTop).Bind(3, limit).Run();
  return db.Changes();
}
}  // namespace

void StartAttempt(Db& db, const Attempt& a) {
  db.Prepare(
        "UPDATE level_attempts SET state = 2, ended_ms = ?3 WHERE username = ?1 AND game_type = ?2 AND "
        "state = 0")
      .Bind(1, a.username)
      .Bind(2, static_cast<int64_t>(a.game))
      .Bind(3, a.startedMs)
      .Run();
  db.Prepare(
        "INSERT INTO level_attempts(id, username, game_type, tour_id, level, digest, seed, started_ms, state) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0)")
      .Bind(1, a.id)
      .Bind(2, a.username)
      .Bind(3, static_cast<int64_t>(a.game))
      .Bind(4, a.tourId)
      .Bind(5, a.level)
      .Bind(6, a.digest)
      .Bind(7, SeedColumn(a.seed))
      .Bind(8, a.startedMs)
      .Run();
}

std::optional<Attempt> FindAttempt(Db& db, std::string_view id) {
  auto q = db.Prepare(
      "SELECT id, username, game_type, tour_id, level, digest, seed, started_ms, state FROM level_attempts "
      "WHERE id = ?1");
  q.Bind(1, id);
  if (!q.Step()) return std::nullopt;
  return Attempt{q.Text(0),
                 q.Text(1),
                 static_cast<GameKind>(q.Int(2)),
                 q.Text(3),
                 q.Int(4),
                 q.Text(5),
                 SeedValue(q.Int(6)),
                 q.Int(7),
                 static_cast<AttemptState>(q.Int(8))};
}

bool EndAttempt(Db& db, std::string_view id, AttemptState state, int64_t nowMs) {
  db.Prepare("UPDATE level_attempts SET state = ?2, ended_ms = ?3 WHERE id = ?1 AND state = 0")
      .Bind(1, id)
      .Bind(2, static_cast<int64_t>(state))
      .Bind(3, nowMs)
      .Run();
  return db.Changes() > 0;
}

void MarkAttemptLost(Db& db, std::string_view id) {
  db.Prepare("UPDATE level_attempts SET state = 2 WHERE id = ?1").Bind(1, id).Run();
}

int64_t DeleteAttemptsBefore(Db& db, int64_t beforeMs, int64_t limit) {
  const std::string lockHint = db.Kind() == Dialect::Postgres ? " FOR UPDATE SKIP LOCKED" : "";
  db.Prepare(
        "DELETE FROM level_attempts WHERE id IN (SELECT id FROM level_attempts WHERE started_ms < ?1 "
        "ORDER BY started_ms LIMIT ?2" +
        lockHint + ")")
      .Bind(1, beforeMs)
      .Bind(2, limit)
      .Run();
  return db.Changes();
}

void SaveRun(Db& db, const Run& r) {
  db.Prepare(
        "INSERT INTO verified_runs(username, game_type, tour_id, level, seed, log, score, stars, verified_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT(username, game_type, tour_id) DO UPDATE SET "
        "level = excluded.level, seed = excluded.seed, log = excluded.log, score = excluded.score, "
        "stars = excluded.stars, verified_at = excluded.verified_at WHERE verified_runs.level <= excluded.level")
      .Bind(1, r.username)
      .Bind(2, static_cast<int64_t>(r.game))
      .Bind(3, r.tourId)
      .Bind(4, r.level)
      .Bind(5, SeedColumn(r.seed))
      .Bind(6, r.log)
      .Bind(7, r.score)
      .Bind(8, r.stars)
      .Bind(9, r.verifiedAt)
      .Run();
}

std::optional<Run> FindRun(Db& db, std::string_view username, GameKind game, std::string_view tourId) {
  auto q = db.Prepare(
      "SELECT r.username, r.level, r.seed, r.log, r.score, r.stars, r.verified_at FROM verified_runs r "
      "JOIN users u ON u.username = r.username WHERE r.username = ?1 AND r.game_type = ?2 AND r.tour_id = ?3 "
      "AND u.banned = 0");
  q.Bind(1, username).Bind(2, static_cast<int64_t>(game)).Bind(3, tourId);
  if (!q.Step()) return std::nullopt;
  return Run{q.Text(0), game, std::string(tourId), q.Int(1), SeedValue(q.Int(2)), q.Text(3), q.Int(4), q.Int(5),
             q.Int(6)};
}

int64_t PruneRuns(Db& db, int64_t beforeSec, int64_t keepTop, int64_t limit) {
  // The rows a leaderboard shows first, ranked as its pages rank them; banned players are not
  // shown, so they do not hold a place. A batch is made of runs that may go: the oldest runs
  // being those of the top rows (kept for good) must not stop the sweep short of newer ones.
  db.Prepare(
        "DELETE FROM verified_runs WHERE game_type = 0 AND username IN ("
        "SELECT username FROM verified_runs WHERE game_type = 0 AND verified_at < ?1 AND username NOT IN ("
        "SELECT p.username FROM playerData p JOIN users u ON u.username = p.username "
        "WHERE p.campaign_level > 0 AND u.banned = 0 "
        "ORDER BY p.campaign_level DESC, p.campaign_reached_at ASC, u.id ASC LIMIT ?2) "
        "ORDER BY verified_at LIMIT ?3)")
      .Bind(1, beforeSec)
      .Bind(2, keepTop)
      .Bind(3, limit)
      .Run();
  int64_t deleted = db.Changes();
  deleted += PruneBoardRuns(db, GameKind::Tournament,
                            "SELECT e.username, e.tour_id AS board, ROW_NUMBER() OVER (PARTITION BY e.tour_id "
                            "ORDER BY e.level DESC, e.reached_at ASC, e.match_id ASC) AS place "
                            "FROM tournament_entries e JOIN users u ON u.username = e.username WHERE u.banned = 0",
                            beforeSec, keepTop, limit);
  // A daily challenge's runs: those of each day's top scores are kept.
  deleted += PruneBoardRuns(db, GameKind::Daily,
                            "SELECT s.username, s.day AS board, ROW_NUMBER() OVER (PARTITION BY s.day "
                            "ORDER BY s.score DESC, s.at_ms ASC, u.id ASC) AS place "
                            "FROM daily_scores s JOIN users u ON u.username = s.username WHERE u.banned = 0",
                            beforeSec, keepTop, limit);
  return deleted;
}

}  // namespace kelvra::server::store
