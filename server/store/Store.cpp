#include "server/store/Store.h"

namespace kelvra::server::store {

std::optional<User> FindUser(Db& db, std::string_view username) {
  auto q = db.Prepare(
      "SELECT id, username, email, password_hash, created_at, banned, is_bot FROM users WHERE username = ?1");
  q.Bind(1, username);
  if (!q.Step()) return std::nullopt;
  return User{q.Int(0), q.Text(1), q.Text(2), q.Text(3), q.Int(4), q.Int(5) != 0, q.Int(6) != 0};
}

bool InsertUser(Db& db, const User& u) {
  {
    auto q = db.Prepare(
        "INSERT INTO users(username, email, password_hash, created_at, banned, is_bot) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(username) DO NOTHING");
    q.Bind(1, u.username).Bind(2, u.email).Bind(3, u.passwordHash).Bind(4, u.createdAt);
    q.Bind(5, u.banned ? 1 : 0).Bind(6, u.isBot ? 1 : 0).Run();
  }
  if (db.Changes() == 0) return false;
  db.Prepare("INSERT INTO playerData(username) VALUES (?1)").Bind(1, u.username).Run();
  return true;
}

bool SetBanned(Db& db, std::string_view username, bool banned) {
  db.Prepare("UPDATE users SET banned = ?1 WHERE username = ?2")
      .Bind(1, banned ? 1 : 0)
      .Bind(2, username)
      .Run();
  if (db.Changes() == 0) return false;
  if (banned) DeleteSessionsOf(db, username);
  return true;
}

void RecordSignIn(Db& db, std::string_view username, int64_t nowSec) {
  db.Prepare("UPDATE users SET last_login_at = ?1 WHERE username = ?2")
      .Bind(1, nowSec)
      .Bind(2, username)
      .Run();
}

void UpdatePasswordHash(Db& db, std::string_view username, std::string_view hash) {
  db.Prepare("UPDATE users SET password_hash = ?1 WHERE username = ?2").Bind(1, hash).Bind(2, username).Run();
}

std::optional<PlayerRow> ReadPlayerRow(Db& db, std::string_view username) {
  auto q = db.Prepare(
      "SELECT username, coin, progress, boost, lifes, lastChangedLife, unlimitedTime, campaign_level, "
      "campaign_reached_at FROM playerData WHERE username = ?1");
  q.Bind(1, username);
  if (!q.Step()) return std::nullopt;
  return PlayerRow{q.Text(0), q.Int(1),  q.Text(2), q.Text(3), q.Int(4),
                   q.Text(5), q.Text(6), q.Int(7),  q.Int(8)};
}

std::optional<SessionRow> ReadSessionPlayerRow(Db& db, std::string_view tokenHash) {
  auto q = db.Prepare(
      "SELECT s.username, s.expires_at, u.banned, p.username, p.coin, p.progress, p.boost, p.lifes, "
      "p.lastChangedLife, p.unlimitedTime, p.campaign_level, p.campaign_reached_at FROM sessions s "
      "JOIN users u ON u.username = s.username LEFT JOIN playerData p ON p.username = s.username "
      "WHERE s.token_hash = ?1");
  q.Bind(1, tokenHash);
  if (!q.Step()) return std::nullopt;
  SessionRow session{q.Text(0), q.Int(1), q.Int(2) != 0, std::nullopt};
  if (!q.IsNull(3))
    session.row = PlayerRow{q.Text(3), q.Int(4), q.Text(5),  q.Text(6), q.Int(7),
                            q.Text(8), q.Text(9), q.Int(10), q.Int(11)};
  return session;
}

bool UpdateBoost(Db& db, std::string_view username, std::string_view boost) {
  db.Prepare("UPDATE playerData SET boost = ?1 WHERE username = ?2").Bind(1, boost).Bind(2, username).Run();
  return db.Changes() > 0;
}

bool UpdateLives(Db& db, std::string_view username, int64_t lifes, std::string_view lastChanged) {
  db.Prepare("UPDATE playerData SET lifes = ?1, lastChangedLife = ?2 WHERE username = ?3")
      .Bind(1, lifes)
      .Bind(2, lastChanged)
      .Bind(3, username)
      .Run();
  return db.Changes() > 0;
}

bool UpdateUnlimitedTime(Db& db, std::string_view username, std::string_view grant) {
  db.Prepare("UPDATE playerData SET unlimitedTime = ?1 WHERE username = ?2")
      .Bind(1, grant)
      .Bind(2, username)
      .Run();
  return db.Changes() > 0;
}

void UpdateProgress(Db& db, std::string_view username, std::string_view progress, int64_t campaignLevel,
                    int64_t campaignReachedAt) {
  db.Prepare(
        "UPDATE playerData SET progress = ?1, campaign_level = ?2, campaign_reached_at = ?3 WHERE username = "
        "?4")
      .Bind(1, progress)
      .Bind(2, campaignLevel)
      .Bind(3, campaignReachedAt)
      .Bind(4, username)
      .Run();
}

std::optional<int64_t> MoveCoins(Db& db, std::string_view username, int64_t change,
                                 std::string_view description, int64_t nowSec,
                                 std::string_view idempotencyKey) {
  // The new balance: RETURNING on PostgreSQL saves a round trip; SQLite runs RETURNING
  // through a temporary table, which costs a third of a spend, so there a SELECT follows.
  const char* update =
      "UPDATE playerData SET coin = coin + ?1 WHERE username = ?2 AND coin + ?1 >= 0 AND coin + ?1 <= ?3";
  int64_t balance;
  if (db.Kind() == Dialect::Postgres) {
    // The balance and its ledger line in one statement: one round trip.
    auto q = db.Prepare(std::string("WITH moved AS (") + update +
                        " RETURNING coin) INSERT INTO ledger(username, change, description, balance_after, "
                        "created_at, idempotency_key) SELECT ?2, ?1, ?4, coin, ?5, ?6 FROM moved RETURNING "
                        "balance_after");
    q.Bind(1, change).Bind(2, username).Bind(3, kMaxBalance).Bind(4, description).Bind(5, nowSec);
    if (idempotencyKey.empty())
      q.BindNull(6);
    else
      q.Bind(6, idempotencyKey);
    if (!q.Step()) return std::nullopt;
    return q.Int(0);
  } else {
    db.Prepare(update).Bind(1, change).Bind(2, username).Bind(3, kMaxBalance).Run();
    if (db.Changes() == 0) return std::nullopt;
    balance = CoinBalance(db, username).value_or(0);
  }
  auto ins = db.Prepare(
      "INSERT INTO ledger(username, change, description, balance_after, created_at, idempotency_key) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  ins.Bind(1, username).Bind(2, change).Bind(3, description).Bind(4, balance).Bind(5, nowSec);
  if (idempotencyKey.empty())
    ins.BindNull(6);
  else
    ins.Bind(6, idempotencyKey);
  ins.Run();
  return balance;
}

AccountLock LockAccount(Db& db, const std::string& username, bool wait) {
  {
    auto q = db.Prepare(wait ? "SELECT 1 FROM playerData WHERE username = ?1 FOR NO KEY UPDATE"
                             : "SELECT 1 FROM playerData WHERE username = ?1 FOR NO KEY UPDATE SKIP LOCKED");
    if (q.Bind(1, username).Step()) return AccountLock::Held;
  }
  if (wait) return AccountLock::Missing;
  auto q = db.Prepare("SELECT 1 FROM playerData WHERE username = ?1");
  return q.Bind(1, username).Step() ? AccountLock::Busy : AccountLock::Missing;
}

std::optional<int64_t> CoinBalance(Db& db, std::string_view username) {
  auto q = db.Prepare("SELECT coin FROM playerData WHERE username = ?1");
  q.Bind(1, username);
  if (!q.Step()) return std::nullopt;
  return q.Int(0);
}

std::optional<int64_t> LargestEntryFee(Db& db, std::string_view username, std::string_view tourId) {
  // The last term matches the partial index ledger_entry_fees.
  auto q = db.Prepare(
      db.Kind() == Dialect::Sqlite
          ? "SELECT MIN(change) FROM ledger WHERE username = ?1 AND description = ?2 AND change <= 0 "
            "AND description GLOB 'Tournament_*'"
          : "SELECT MIN(change) FROM ledger WHERE username = ?1 AND description = ?2 AND change <= 0 "
            "AND description LIKE 'Tournament\\_%'");
  q.Bind(1, username).Bind(2, "Tournament_" + std::string(tourId));
  if (!q.Step() || q.IsNull(0)) return std::nullopt;
  return -q.Int(0);
}

int64_t LedgerSum(Db& db, std::string_view username) {
  auto q = db.Prepare("SELECT COALESCE(SUM(change), 0) FROM ledger WHERE username = ?1");
  q.Bind(1, username);
  q.Step();
  return q.Int(0);
}

void InsertSession(Db& db, std::string_view tokenHash, std::string_view username, int64_t expiresAt) {
  db.Prepare("INSERT INTO sessions(token_hash, username, expires_at) VALUES (?1, ?2, ?3)")
      .Bind(1, tokenHash)
      .Bind(2, username)
      .Bind(3, expiresAt)
      .Run();
}

std::optional<Session> FindSession(Db& db, std::string_view tokenHash) {
  auto q = db.Prepare("SELECT username, expires_at FROM sessions WHERE token_hash = ?1");
  q.Bind(1, tokenHash);
  if (!q.Step()) return std::nullopt;
  return Session{q.Text(0), q.Int(1)};
}

void DeleteSessionsOf(Db& db, std::string_view username) {
  db.Prepare("DELETE FROM sessions WHERE username = ?1").Bind(1, username).Run();
}

void DeleteSession(Db& db, std::string_view tokenHash) {
  db.Prepare("DELETE FROM sessions WHERE token_hash = ?1").Bind(1, tokenHash).Run();
}

bool ExtendSession(Db& db, std::string_view tokenHash, int64_t nowSec, int64_t expiresAt) {
  db.Prepare("UPDATE sessions SET expires_at = ?3 WHERE token_hash = ?1 AND expires_at > ?2")
      .Bind(1, tokenHash)
      .Bind(2, nowSec)
      .Bind(3, expiresAt)
      .Run();
  return db.Changes() > 0;
}

bool ChargeWrite(Db& db, std::string_view username, int64_t nowSec, int64_t perSecond) {
  const std::string upsert =
      "INSERT INTO write_budget(username, at_second, writes) VALUES (?1, ?2, 1) ON CONFLICT(username) DO "
      "UPDATE "
      "SET writes = CASE WHEN write_budget.at_second = excluded.at_second THEN write_budget.writes + 1 ELSE "
      "1 END, "
      "at_second = excluded.at_second";
  // RETURNING on PostgreSQL only, as in MoveCoins.
  if (db.Kind() == Dialect::Postgres) {
    auto q = db.Prepare(upsert + " RETURNING writes");
    q.Bind(1, username).Bind(2, nowSec);
    return !q.Step() || q.Int(0) <= perSecond;
  }
  db.Prepare(upsert).Bind(1, username).Bind(2, nowSec).Run();
  auto q = db.Prepare("SELECT writes FROM write_budget WHERE username = ?1");
  q.Bind(1, username);
  return !q.Step() || q.Int(0) <= perSecond;
}

std::optional<int64_t> LockedUntil(Db& db, std::string_view username) {
  auto q = db.Prepare("SELECT locked_until FROM sign_in_failures WHERE username = ?1");
  q.Bind(1, username);
  if (!q.Step()) return std::nullopt;
  return q.Int(0);
}

int64_t RecordSignInFailure(Db& db, std::string_view username, int64_t nowSec, int64_t limit,
                            int64_t windowSec, int64_t lockSec) {
  // A new window starts when the old one has passed; the lock is set by the failure that
  // reaches the limit, and a locked account counts no further failures.
  auto q = db.Prepare(
      "INSERT INTO sign_in_failures(username, window_start, failures, locked_until) VALUES (?1, ?2, 1, 0) "
      "ON CONFLICT(username) DO UPDATE SET "
      "failures = CASE WHEN sign_in_failures.window_start <= ?3 THEN 1 ELSE sign_in_failures.failures + 1 "
      "END, "
      "window_start = CASE WHEN sign_in_failures.window_start <= ?3 THEN ?2 "
      "ELSE sign_in_failures.window_start END "
      "WHERE sign_in_failures.locked_until <= ?2 RETURNING failures");
  q.Bind(1, username).Bind(2, nowSec).Bind(3, nowSec - windowSec);
  if (!q.Step()) return LockedUntil(db, username).value_or(0);
  int64_t failures = q.Int(0);
  q.Run();
  if (failures < limit) return 0;
  db.Prepare(
        "UPDATE sign_in_failures SET locked_until = ?2, failures = 0, window_start = ?3 WHERE username = ?1")
      .Bind(1, username)
      .Bind(2, nowSec + lockSec)
      .Bind(3, nowSec)
      .Run();
  return nowSec + lockSec;
}

void ClearSignInFailures(Db& db, std::string_view username) {
  db.Prepare("DELETE FROM sign_in_failures WHERE username = ?1").Bind(1, username).Run();
}

int64_t CampaignRankCount(Db& db) {
  auto q = db.Prepare(
      "SELECT COUNT(*) FROM playerData p JOIN users u ON u.username = p.username "
      "WHERE p.campaign_level > 0 AND u.banned = 0");
  q.Step();
  return q.Int(0);
}

std::vector<RankRow> CampaignRankPage(Db& db, int64_t offset, int64_t limit) {
  auto q = db.Prepare(
      "SELECT u.username, p.campaign_level, p.campaign_reached_at, u.is_bot FROM playerData p "
      "JOIN users u ON u.username = p.username WHERE p.campaign_level > 0 AND u.banned = 0 "
      "ORDER BY p.campaign_level DESC, p.campaign_reached_at ASC, u.id ASC LIMIT ?1 OFFSET ?2");
  q.Bind(1, limit).Bind(2, offset);
  std::vector<RankRow> rows;
  while (q.Step()) rows.push_back(RankRow{q.Text(0), q.Int(1), q.Int(2), q.Int(3) != 0, 0});
  return rows;
}

bool InsertTournament(Db& db, const Tournament& t) {
  db.Prepare(
        "INSERT INTO tournaments(id, name, start_at, end_at, available, winners, start_level, end_level, "
        "cost, "
        "min_campaign_level, created_seq) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
        "(SELECT COALESCE(MAX(created_seq), 0) + 1 FROM tournaments)) ON CONFLICT(id) DO NOTHING")
      .Bind(1, t.id)
      .Bind(2, t.name)
      .Bind(3, t.startAt)
      .Bind(4, t.endAt)
      .Bind(5, t.available ? 1 : 0)
      .Bind(6, t.winners)
      .Bind(7, t.startLevel)
      .Bind(8, t.endLevel)
      .Bind(9, t.cost)
      .Bind(10, t.minCampaignLevel)
      .Run();
  return db.Changes() > 0;
}

// Shared by the list and the lookup. ReadTournament() relies on this column order, and the
// trailing space separates the clause that is appended.
static const char* kTournamentColumns =
    "SELECT id, name, start_at, end_at, available, winners, start_level, end_level, cost, min_campaign_level "
    "FROM tournaments ";

static Tournament ReadTournament(const Query& q) {
  return Tournament{q.Text(0), q.Text(1), q.Int(2), q.Int(3), q.Int(4) != 0,
                    q.Text(5), q.Int(6),  q.Int(7), q.Int(8), q.Int(9)};
}

std::vector<Tournament> ListTournaments(Db& db) {
  auto q = db.Prepare(std::string(kTournamentColumns) + "ORDER BY created_seq ASC");
  std::vector<Tournament> list;
  while (q.Step()) list.push_back(ReadTournament(q));
  return list;
}

std::optional<Tournament> FindTournament(Db& db, std::string_view id) {
  auto q = db.Prepare(std::string(kTournamentColumns) + "WHERE id = ?1");
  q.Bind(1, id);
  if (!q.Step()) return std::nullopt;
  return ReadTournament(q);
}

bool SetWinners(Db& db, std::string_view id, std::string_view winners) {
  db.Prepare("UPDATE tournaments SET winners = ?1 WHERE id = ?2").Bind(1, winners).Bind(2, id).Run();
  return db.Changes() > 0;
}

std::optional<int64_t> EntryLevel(Db& db, std::string_view tourId, std::string_view username) {
  auto q = db.Prepare("SELECT level FROM tournament_entries WHERE tour_id = ?1 AND username = ?2");
  q.Bind(1, tourId).Bind(2, username);
  if (!q.Step()) return std::nullopt;
  return q.Int(0);
}

std::optional<int64_t> EntryReachedAt(Db& db, std::string_view tourId, std::string_view username) {
  auto q = db.Prepare("SELECT reached_at FROM tournament_entries WHERE tour_id = ?1 AND username = ?2");
  q.Bind(1, tourId).Bind(2, username);
  if (!q.Step()) return std::nullopt;
  return q.Int(0);
}

void InsertEntry(Db& db, std::string_view tourId, std::string_view username, int64_t level,
                 int64_t reachedAt) {
  db.Prepare("INSERT INTO tournament_entries(tour_id, username, level, reached_at) VALUES (?1, ?2, ?3, ?4)")
      .Bind(1, tourId)
      .Bind(2, username)
      .Bind(3, level)
      .Bind(4, reachedAt)
      .Run();
}

void UpdateEntry(Db& db, std::string_view tourId, std::string_view username, int64_t level,
                 int64_t reachedAt) {
  db.Prepare("UPDATE tournament_entries SET level = ?1, reached_at = ?2 WHERE tour_id = ?3 AND username = ?4")
      .Bind(1, level)
      .Bind(2, reachedAt)
      .Bind(3, tourId)
      .Bind(4, username)
      .Run();
}

std::vector<EntryLine> EntriesOf(Db& db, std::string_view username) {
  auto q = db.Prepare("SELECT tour_id, level FROM tournament_entries WHERE username = ?1 ORDER BY match_id");
  q.Bind(1, username);
  std::vector<EntryLine> lines;
  while (q.Step()) lines.push_back(EntryLine{q.Text(0), q.Int(1)});
  return lines;
}

int64_t TournamentRankCount(Db& db, std::string_view tourId, bool botsOnly) {
  auto q = db.Prepare(
      "SELECT COUNT(*) FROM tournament_entries e JOIN users u ON u.username = e.username "
      "WHERE e.tour_id = ?1 AND u.banned = 0 AND (?2 = 0 OR u.is_bot = 1)");
  q.Bind(1, tourId).Bind(2, botsOnly ? 1 : 0);
  q.Step();
  return q.Int(0);
}

std::vector<RankRow> TournamentRankPage(Db& db, std::string_view tourId, int64_t offset, int64_t limit,
                                        bool botsOnly) {
  auto q = db.Prepare(
      "SELECT u.username, e.level, e.reached_at, u.is_bot, e.match_id FROM tournament_entries e "
      "JOIN users u ON u.username = e.username WHERE e.tour_id = ?1 AND u.banned = 0 "
      "AND (?4 = 0 OR u.is_bot = 1) "
      "ORDER BY e.level DESC, e.reached_at ASC, e.match_id ASC LIMIT ?2 OFFSET ?3");
  q.Bind(1, tourId).Bind(2, limit).Bind(3, offset).Bind(4, botsOnly ? 1 : 0);
  std::vector<RankRow> rows;
  while (q.Step()) rows.push_back(RankRow{q.Text(0), q.Int(1), q.Int(2), q.Int(3) != 0, q.Int(4)});
  return rows;
}

std::optional<int64_t> TournamentRankOf(Db& db, std::string_view tourId, std::string_view username) {
  // The entries ahead of the player's in the leaderboard's order (level, then who reached it
  // first, then who entered first), plus one.
  auto q = db.Prepare(
      "SELECT (SELECT COUNT(*) FROM tournament_entries o JOIN users ou ON ou.username = o.username "
      "        WHERE o.tour_id = e.tour_id AND ou.banned = 0 AND (o.level > e.level OR "
      "        (o.level = e.level AND (o.reached_at < e.reached_at OR "
      "        (o.reached_at = e.reached_at AND o.match_id < e.match_id))))) + 1 "
      "FROM tournament_entries e JOIN users u ON u.username = e.username "
      "WHERE e.tour_id = ?1 AND e.username = ?2 AND u.banned = 0");
  q.Bind(1, tourId).Bind(2, username);
  if (!q.Step()) return std::nullopt;
  return q.Int(0);
}

std::optional<TournamentLives> FindTournamentLives(Db& db, std::string_view username) {
  auto q = db.Prepare("SELECT lives, last_changed FROM tournament_lives WHERE username = ?1");
  q.Bind(1, username);
  if (!q.Step()) return std::nullopt;
  return TournamentLives{q.Int(0), q.Text(1)};
}

void SaveTournamentLives(Db& db, std::string_view username, int64_t lives, std::string_view lastChanged) {
  db.Prepare(
        "INSERT INTO tournament_lives(username, lives, last_changed) VALUES (?1, ?2, ?3) "
        "ON CONFLICT(username) DO UPDATE SET lives = excluded.lives, last_changed = excluded.last_changed")
      .Bind(1, username)
      .Bind(2, lives)
      .Bind(3, lastChanged)
      .Run();
}

}  // namespace kelvra::server::store
