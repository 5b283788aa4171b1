#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/store/Database.h"

// Named statements of the operator console: operators, their sessions, the audit log, and
// the read-only views of players, ledgers and sessions. Standard SQL, every value bound.
namespace kelvra::server::store {

struct Operator {
  std::string username;
  std::string passwordHash;
};
// False when the name is taken.
bool InsertOperator(Db& db, std::string_view username, std::string_view passwordHash, int64_t nowSec);
std::optional<Operator> FindOperator(Db& db, std::string_view username);
// Removes the operator and ends every session of theirs; false when there is none.
bool DeleteOperator(Db& db, std::string_view username);
// A new password hash; every session of the operator ends. False when there is no such operator.
bool SetOperatorPassword(Db& db, std::string_view username, std::string_view passwordHash);

void InsertOperatorSession(Db& db, std::string_view tokenHash, std::string_view username, int64_t expiresAt);
// The operator of an unexpired session.
std::optional<std::string> FindOperatorSession(Db& db, std::string_view tokenHash, int64_t nowSec);
void DeleteOperatorSession(Db& db, std::string_view tokenHash);
void DeleteExpiredOperatorSessions(Db& db, int64_t nowSec);

struct AuditLine {
  std::string operatorName;
  std::string action;
  std::string target;
  std::string detail;
  std::string peer;
  int64_t createdAt = 0;
};
void InsertAudit(Db& db, const AuditLine& line);
int64_t AuditCount(Db& db);
std::vector<AuditLine> AuditPage(Db& db, int64_t offset, int64_t limit);  // newest first

struct PlayerSummary {
  std::string username;
  std::string email;
  int64_t createdAt = 0;
  int64_t lastLoginAt = 0;  // 0: never signed in
  bool banned = false;
  bool isBot = false;
  int64_t coin = 0;
  int64_t lifes = 0;
  int64_t campaignLevel = 0;
};
// Players whose name or e-mail address starts with the prefix (any case), by name.
int64_t CountPlayers(Db& db, std::string_view prefix);
std::vector<PlayerSummary> PlayerPage(Db& db, std::string_view prefix, int64_t offset, int64_t limit);
std::optional<PlayerSummary> FindPlayerSummary(Db& db, std::string_view username);

struct LedgerLine {
  int64_t change = 0;
  std::string description;
  int64_t balanceAfter = 0;
  int64_t createdAt = 0;
};
int64_t LedgerCount(Db& db, std::string_view username);
std::vector<LedgerLine> LedgerPage(Db& db, std::string_view username, int64_t offset,
                                   int64_t limit);  // newest first

int64_t ActiveGameSessions(Db& db, int64_t nowSec);
// The size of a PostgreSQL database (a SQLite database is sized by its files).
int64_t PostgresDatabaseBytes(Db& db);
int64_t ActiveOperatorSessions(Db& db, int64_t nowSec);

}  // namespace kelvra::server::store
