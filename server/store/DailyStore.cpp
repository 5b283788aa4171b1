#include "server/store/DailyStore.h"

#include <string>

namespace kelvra::server::store {

namespace {
DailyChallenge ReadChallenge(Query& q) {
  return DailyChallenge{q.Text(0), q.Int(1), static_cast<uint64_t>(q.Int(2)), q.Text(3), q.Int(4)};
}

// Writes a day's challenge; `onConflict` says what an existing row of that day gets.
void WriteDailyChallenge(Db& db, const DailyChallenge& c, const char* onConflict) {
  const std::string sql = std::string(
                              "INSERT INTO daily_challenges(day, level, seed, set_by, set_at) "
                              "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(day) ") +
                          onConflict;
  db.Prepare(sql)
      .Bind(1, c.day)
      .Bind(2, c.level)
      .Bind(3, static_cast<int64_t>(c.seed))
      .Bind(4, c.setBy)
      .Bind(5, c.setAt)
      .Run();
}
}  // namespace

std::optional<DailyChallenge> FindDailyChallenge(Db& db, std::string_view day) {
  auto q = db.Prepare("SELECT day, level, seed, set_by, set_at FROM daily_challenges WHERE day = ?1");
  q.Bind(1, day);
  if (!q.Step()) return std::nullopt;
  return ReadChallenge(q);
}

DailyChallenge KeepDailyChallenge(Db& db, const DailyChallenge& c) {
  WriteDailyChallenge(db, c, "DO NOTHING");
  return FindDailyChallenge(db, c.day).value_or(c);
}

void SetDailyChallenge(Db& db, const DailyChallenge& c) {
  WriteDailyChallenge(db, c,
                      "DO UPDATE SET level = excluded.level, seed = excluded.seed, set_by = excluded.set_by, "
                      "set_at = excluded.set_at");
}

bool InsertDailyScore(Db& db, std::string_view day, std::string_view username, int64_t score, int64_t atMs) {
  db.Prepare(
        "INSERT INTO daily_scores(day, username, score, at_ms) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT(day, username) DO NOTHING")
      .Bind(1, day)
      .Bind(2, username)
      .Bind(3, score)
      .Bind(4, atMs)
      .Run();
  return db.Changes() > 0;
}

std::optional<int64_t> DailyScoreOf(Db& db, std::string_view day, std::string_view username) {
  auto q = db.Prepare("SELECT score FROM daily_scores WHERE day = ?1 AND username = ?2");
  q.Bind(1, day).Bind(2, username);
  if (!q.Step()) return std::nullopt;
  return q.Int(0);
}

int64_t DailyRankCount(Db& db, std::string_view day) {
  auto q = db.Prepare(
      "SELECT COUNT(*) FROM daily_scores s JOIN users u ON u.username = s.username WHERE s.day = ?1 AND "
      "u.banned = 0");
  q.Bind(1, day);
  return q.Step() ? q.Int(0) : 0;
}

std::vector<DailyRankRow> DailyRankPage(Db& db, std::string_view day, int64_t offset, int64_t limit) {
  auto q = db.Prepare(
      "SELECT u.username, s.score, s.at_ms, u.is_bot FROM daily_scores s JOIN users u ON u.username = s.username "
      "WHERE s.day = ?1 AND u.banned = 0 ORDER BY s.score DESC, s.at_ms ASC, u.id ASC LIMIT ?2 OFFSET ?3");
  q.Bind(1, day).Bind(2, limit).Bind(3, offset);
  std::vector<DailyRankRow> rows;
  while (q.Step()) rows.push_back({q.Text(0), q.Int(1), q.Int(2) / 1000, q.Int(3) != 0});
  return rows;
}

std::vector<LevelResults> ResultsPerLevel(Db& db, int64_t gameType) {
  auto q = db.Prepare(
      "SELECT a.level, COUNT(*), SUM(CASE WHEN a.state = 1 THEN 1 ELSE 0 END) FROM level_attempts a "
      "JOIN users u ON u.username = a.username WHERE a.game_type = ?1 AND a.state <> 0 AND u.is_bot = 0 "
      "GROUP BY a.level ORDER BY a.level");
  q.Bind(1, gameType);
  std::vector<LevelResults> rows;
  while (q.Step()) rows.push_back({q.Int(0), q.Int(1), q.Int(2)});
  return rows;
}

}  // namespace kelvra::server::store
