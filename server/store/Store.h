#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/store/Database.h"

// Named statements over the schema of migrations/. Every value is bound, never spliced.
namespace kelvra::server::store {

struct User {
  int64_t id = 0;
  std::string username;
  std::string email;
  std::string passwordHash;
  int64_t createdAt = 0;
  bool banned = false;
  bool isBot = false;
};

std::optional<User> FindUser(Db& db, std::string_view username);
// Inserts the account and its player row with the starting values. False when the name is taken.
bool InsertUser(Db& db, const User& user);
// A ban also ends every game session of the user. False when there is no such user.
bool SetBanned(Db& db, std::string_view username, bool banned);
void UpdatePasswordHash(Db& db, std::string_view username, std::string_view hash);
void RecordSignIn(Db& db, std::string_view username, int64_t nowSec);

struct PlayerRow {
  std::string username;
  int64_t coin = 0;
  std::string progress;
  std::string boost;
  int64_t lifes = 5;
  std::string lastChangedLife;
  std::string unlimitedTime;
  int64_t campaignLevel = 0;
  int64_t campaignReachedAt = 0;
};
std::optional<PlayerRow> ReadPlayerRow(Db& db, std::string_view username);
// The session of a token hash, its player's ban and row, in one statement.
struct SessionRow {
  std::string username;
  int64_t expiresAt = 0;
  bool banned = false;
  std::optional<PlayerRow> row;
};
std::optional<SessionRow> ReadSessionPlayerRow(Db& db, std::string_view tokenHash);
bool UpdateBoost(Db& db, std::string_view username, std::string_view boost);
bool UpdateLives(Db& db, std::string_view username, int64_t lifes, std::string_view lastChanged);
bool UpdateUnlimitedTime(Db& db, std::string_view username, std::string_view grant);
void UpdateProgress(Db& db, std::string_view username, std::string_view progress, int64_t campaignLevel,
                    int64_t campaignReachedAt);

// The game reads balances as 32-bit numbers.
constexpr int64_t kMaxBalance = 2147483647;

// Coin moves: change the balance and write the ledger line in the caller's transaction.
// Returns the balance after, or nothing when the player has no row or the balance would leave
// 0 .. kMaxBalance.
std::optional<int64_t> MoveCoins(Db& db, std::string_view username, int64_t change,
                                 std::string_view description, int64_t nowSec,
                                 std::string_view idempotencyKey);
std::optional<int64_t> CoinBalance(Db& db, std::string_view username);
// Locks the player's row for the rest of the transaction (PostgreSQL; SQLite's writer holds
// the whole database). Without `wait`, a row that another transaction holds is left alone.
AccountLock LockAccount(Db& db, const std::string& username, bool wait);
// The largest entry fee the player has paid for the tournament (the spend "Tournament_<id>"), if any.
std::optional<int64_t> LargestEntryFee(Db& db, std::string_view username, std::string_view tourId);
int64_t LedgerSum(Db& db, std::string_view username);

struct Session {
  std::string username;
  int64_t expiresAt = 0;
};
void InsertSession(Db& db, std::string_view tokenHash, std::string_view username, int64_t expiresAt);
std::optional<Session> FindSession(Db& db, std::string_view tokenHash);
void DeleteSessionsOf(Db& db, std::string_view username);
// Ends one session (a sign-out).
void DeleteSession(Db& db, std::string_view tokenHash);
// Moves the end of a session that has not ended by nowSec; false when it has ended or is gone.
bool ExtendSession(Db& db, std::string_view tokenHash, int64_t nowSec, int64_t expiresAt);

// Counts one write of the account in the current second; false when it already made
// `perSecond` writes in it (the count is shared by every process on the database).
bool ChargeWrite(Db& db, std::string_view username, int64_t nowSec, int64_t perSecond);

// Failed sign-ins per account: the time until which the account is locked (0: not locked), or
// nothing when no failure is counted.
std::optional<int64_t> LockedUntil(Db& db, std::string_view username);
// Counts a failed sign-in; after `limit` failures within `windowSec` the account is locked for
// `lockSec`. Returns the time until which it is locked, or 0.
int64_t RecordSignInFailure(Db& db, std::string_view username, int64_t nowSec, int64_t limit,
                            int64_t windowSec, int64_t lockSec);
void ClearSignInFailures(Db& db, std::string_view username);

struct RankRow {
  std::string name;
  int64_t level = 0;
  int64_t reachedAt = 0;
  bool isBot = false;
  int64_t matchId = 0;
};
int64_t CampaignRankCount(Db& db);
std::vector<RankRow> CampaignRankPage(Db& db, int64_t offset, int64_t limit);

struct Tournament {
  std::string id;
  std::string name;
  int64_t startAt = 0;
  int64_t endAt = 0;
  bool available = true;
  std::string winners;  // user names joined by ","
  int64_t startLevel = 0;
  int64_t endLevel = 0;
  int64_t cost = 0;
  int64_t minCampaignLevel = 0;
};
bool InsertTournament(Db& db, const Tournament& t);
std::vector<Tournament> ListTournaments(Db& db);
std::optional<Tournament> FindTournament(Db& db, std::string_view id);
bool SetWinners(Db& db, std::string_view id, std::string_view winners);

std::optional<int64_t> EntryLevel(Db& db, std::string_view tourId, std::string_view username);
std::optional<int64_t> EntryReachedAt(Db& db, std::string_view tourId, std::string_view username);
void InsertEntry(Db& db, std::string_view tourId, std::string_view username, int64_t level,
                 int64_t reachedAt);
void UpdateEntry(Db& db, std::string_view tourId, std::string_view username, int64_t level,
                 int64_t reachedAt);
struct EntryLine {
  std::string tourId;
  int64_t level = 0;
};
std::vector<EntryLine> EntriesOf(Db& db, std::string_view username);
int64_t TournamentRankCount(Db& db, std::string_view tourId, bool botsOnly);
std::vector<RankRow> TournamentRankPage(Db& db, std::string_view tourId, int64_t offset, int64_t limit,
                                        bool botsOnly);
// The player's place on the tournament's leaderboard (1 for the first), in its order; nullopt when
// the player has not entered it (or is banned).
std::optional<int64_t> TournamentRankOf(Db& db, std::string_view tourId, std::string_view username);

struct TournamentLives {
  int64_t lives = 0;
  std::string lastChanged;
};
std::optional<TournamentLives> FindTournamentLives(Db& db, std::string_view username);
void SaveTournamentLives(Db& db, std::string_view username, int64_t lives, std::string_view lastChanged);

}  // namespace kelvra::server::store
