#include "server/store/ConsoleStore.h"

#include "server/core/Text.h"

namespace kelvra::server::store {

bool InsertOperator(Db& db, std::string_view username, std::string_view passwordHash, int64_t nowSec) {
  if (FindOperator(db, username)) return false;
  db.Prepare("INSERT INTO operators(username, password_hash, created_at) VALUES (?1, ?2, ?3)")
      .Bind(1, username)
      .Bind(2, passwordHash)
      .Bind(3, nowSec)
      .Run();
  return true;
}

std::optional<Operator> FindOperator(Db& db, std::string_view username) {
  auto q = db.Prepare("SELECT username, password_hash FROM operators WHERE username = ?1");
  q.Bind(1, username);
  if (!q.Step()) return std::nullopt;
  return Operator{q.Text(0), q.Text(1)};
}

bool DeleteOperator(Db& db, std::string_view username) {
  db.Prepare("DELETE FROM operators WHERE username = ?1").Bind(1, username).Run();
  if (db.Changes() == 0) return false;
  db.Prepare("DELETE FROM operator_sessions WHERE operator = ?1").Bind(1, username).Run();
  return true;
}

bool SetOperatorPassword(Db& db, std::string_view username, std::string_view passwordHash) {
  db.Prepare("UPDATE operators SET password_hash = ?2 WHERE username = ?1")
      .Bind(1, username)
      .Bind(2, passwordHash)
      .Run();
  if (db.Changes() == 0) return false;
  db.Prepare("DELETE FROM operator_sessions WHERE operator = ?1").Bind(1, username).Run();
  return true;
}

void InsertOperatorSession(Db& db, std::string_view tokenHash, std::string_view username, int64_t expiresAt) {
  db.Prepare("INSERT INTO operator_sessions(token_hash, operator, expires_at) VALUES (?1, ?2, ?3)")
      .Bind(1, tokenHash)
      .Bind(2, username)
      .Bind(3, expiresAt)
      .Run();
}

std::optional<std::string> FindOperatorSession(Db& db, std::string_view tokenHash, int64_t nowSec) {
  // Only an operator that still exists: a session written while the operator was removed
  // signs nobody in.
  auto q = db.Prepare(
      "SELECT s.operator FROM operator_sessions s JOIN operators o ON o.username = s.operator "
      "WHERE s.token_hash = ?1 AND s.expires_at > ?2");
  q.Bind(1, tokenHash).Bind(2, nowSec);
  if (!q.Step()) return std::nullopt;
  return q.Text(0);
}

void DeleteOperatorSession(Db& db, std::string_view tokenHash) {
  db.Prepare("DELETE FROM operator_sessions WHERE token_hash = ?1").Bind(1, tokenHash).Run();
}

void DeleteExpiredOperatorSessions(Db& db, int64_t nowSec) {
  db.Prepare("DELETE FROM operator_sessions WHERE expires_at <= ?1").Bind(1, nowSec).Run();
}

void InsertAudit(Db& db, const AuditLine& a) {
  db.Prepare(
        "INSERT INTO operator_audit(operator, action, target, detail, peer, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
      .Bind(1, a.operatorName)
      .Bind(2, a.action)
      .Bind(3, a.target)
      .Bind(4, a.detail)
      .Bind(5, a.peer)
      .Bind(6, a.createdAt)
      .Run();
}

int64_t AuditCount(Db& db) {
  auto q = db.Prepare("SELECT COUNT(*) FROM operator_audit");
  q.Step();
  return q.Int(0);
}

std::vector<AuditLine> AuditPage(Db& db, int64_t offset, int64_t limit) {
  auto q = db.Prepare(
      "SELECT operator, action, target, detail, peer, created_at FROM operator_audit "
      "ORDER BY id DESC LIMIT ?1 OFFSET ?2");
  q.Bind(1, limit).Bind(2, offset);
  std::vector<AuditLine> lines;
  while (q.Step())
    lines.push_back(AuditLine{q.Text(0), q.Text(1), q.Text(2), q.Text(3), q.Text(4), q.Int(5)});
  return lines;
}

namespace {
// A LIKE pattern that matches the text as a prefix: the wildcards in it are escaped.
std::string PrefixPattern(std::string_view prefix) {
  std::string p;
  for (char c : ToLowerAscii(prefix)) {
    if (c == '%' || c == '_' || c == '\\') p += '\\';
    p += c;
  }
  return p + '%';
}

const char* kPlayerColumns =
    "SELECT u.username, u.email, u.created_at, u.last_login_at, u.banned, u.is_bot, p.coin, p.lifes, "
    "p.campaign_level FROM users u JOIN playerData p ON p.username = u.username ";
const char* kPrefixFilter =
    "WHERE LOWER(u.username) LIKE ?1 ESCAPE '\\' OR LOWER(u.email) LIKE ?1 ESCAPE '\\' ";

PlayerSummary ReadPlayer(const Query& q) {
  return PlayerSummary{q.Text(0),     q.Text(1), q.Int(2), q.Int(3), q.Int(4) != 0,
                       q.Int(5) != 0, q.Int(6),  q.Int(7), q.Int(8)};
}
}  // namespace

int64_t CountPlayers(Db& db, std::string_view prefix) {
  auto q = db.Prepare(std::string("SELECT COUNT(*) FROM users u ") + kPrefixFilter);
  q.Bind(1, PrefixPattern(prefix));
  q.Step();
  return q.Int(0);
}

std::vector<PlayerSummary> PlayerPage(Db& db, std::string_view prefix, int64_t offset, int64_t limit) {
  auto q = db.Prepare(std::string(kPlayerColumns) + kPrefixFilter +
                      "ORDER BY LOWER(u.username), u.id LIMIT ?2 OFFSET ?3");
  q.Bind(1, PrefixPattern(prefix)).Bind(2, limit).Bind(3, offset);
  std::vector<PlayerSummary> rows;
  while (q.Step()) rows.push_back(ReadPlayer(q));
  return rows;
}

std::optional<PlayerSummary> FindPlayerSummary(Db& db, std::string_view username) {
  auto q = db.Prepare(std::string(kPlayerColumns) + "WHERE u.username = ?1");
  q.Bind(1, username);
  if (!q.Step()) return std::nullopt;
  return ReadPlayer(q);
}

int64_t LedgerCount(Db& db, std::string_view username) {
  auto q = db.Prepare("SELECT COUNT(*) FROM ledger WHERE username = ?1");
  q.Bind(1, username);
  q.Step();
  return q.Int(0);
}

std::vector<LedgerLine> LedgerPage(Db& db, std::string_view username, int64_t offset, int64_t limit) {
  auto q = db.Prepare(
      "SELECT change, description, balance_after, created_at FROM ledger WHERE username = ?1 "
      "ORDER BY id DESC LIMIT ?2 OFFSET ?3");
  q.Bind(1, username).Bind(2, limit).Bind(3, offset);
  std::vector<LedgerLine> lines;
  while (q.Step()) lines.push_back(LedgerLine{q.Int(0), q.Text(1), q.Int(2), q.Int(3)});
  return lines;
}

int64_t ActiveGameSessions(Db& db, int64_t nowSec) {
  auto q = db.Prepare("SELECT COUNT(*) FROM sessions WHERE expires_at > ?1");
  q.Bind(1, nowSec);
  q.Step();
  return q.Int(0);
}

int64_t PostgresDatabaseBytes(Db& db) {
  auto q = db.Prepare("SELECT pg_database_size(current_database())");
  q.Step();
  return q.Int(0);
}

int64_t ActiveOperatorSessions(Db& db, int64_t nowSec) {
  auto q = db.Prepare("SELECT COUNT(*) FROM operator_sessions WHERE expires_at > ?1");
  q.Bind(1, nowSec);
  q.Step();
  return q.Int(0);
}

}  // namespace kelvra::server::store
