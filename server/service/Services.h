#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "server/core/Clock.h"
#include "server/service/GameConfig.h"
#include "server/service/Security.h"
#include "server/store/Database.h"

namespace kelvra::server {

// Who is asking: the client address, the signed-in user (from the session cookie) and the
// request's Idempotency-Key header, if any.
struct Caller {
  std::string address;
  std::optional<std::string> user;
  std::string idempotencyKey;
  std::string storeReceipt;  // "X-Store-Receipt": the store's proof of a purchase
  std::string sessionToken;  // the session cookie as sent, whether valid or not
};

struct LoginOutcome {
  std::string reply;
  std::string sessionToken;  // empty unless the sign-in succeeded
};

// The game's rules. Every method answers with the reply text the game reads; nothing here
// knows about HTTP.
class Services {
 public:
  struct Settings {
    int signInsPerMinute = 30;      // per client address; 0: no limit
    int registrationsPerHour = 20;  // per client address; 0: no limit
    int signInFailuresToLock = 10;  // failed sign-ins of one account within the window
    int64_t signInWindowSec = 15 * 60;
    int64_t accountLockSec = 15 * 60;
    int64_t sessionLifetimeSec = 7 * 24 * 3600;
    HashSetting hash;
    int hashThreads = 0;       // 0: one per core
    int writesPerSecond = 10;  // per account; 0: no limit
    int64_t keyLifetimeSec = 24 * 3600;
    int64_t campaignLevels = 0;  // shipped campaign levels; 0: counted beside the configuration
    // A tournament level cannot be won faster: half the shortest win of the play bot over
    // tournament levels 1-20 with 10 seeds each (24.1 s of game time).
    int64_t minLevelSeconds = 12;
    int readerConnections = 32;   // PostgreSQL connections for reads per process
    SqliteVfs sqliteVfs = SqliteVfs::Gathering;  // how the SQLite writer writes its WAL
    std::string storeReceiptKey;  // store purchases are credited only with receipts signed by it
  };

  Services(const std::string& dbPath, GameConfig config, std::shared_ptr<const Clock> clock,
           Settings settings);
  ~Services();

  std::optional<std::string> ResolveSession(const std::string& token);

  // KelvraAPI.php
  std::string Register(const std::string& field, const Caller& caller);
  LoginOutcome Login(const std::string& field, const Caller& caller);
  // Sign-in with the caller's session cookie alone (the browser keeps no password): answered
  // like a sign-in, and the session's end moves a full lifetime ahead.
  LoginOutcome ResumeSession(const Caller& caller);
  // Ends the caller's session for every process on the database; without one it is done
  // already. False only when the database could not be written.
  bool Logout(const Caller& caller);
  // BasicQuery.php
  std::string PlayerQuery(const std::string& sqlCommand, const Caller& caller);
  // Transaction.php
  std::string UseCoin(const std::string& field, const Caller& caller);
  std::string StoreCredit(const std::string& field, const Caller& caller);
  // Campaign.php
  std::string SaveCampaignLevel(const std::string& data, const Caller& caller);
  std::string CampaignLeaderboard(const std::string& data);
  // Tournament.php
  std::string SaveTournament(const std::string& data, const Caller& caller);
  std::string SaveTournamentLifes(const std::string& data, const Caller& caller);
  std::string GetTournamentData(const std::string& data, const Caller& caller);
  std::string GetTournamentLifes(const std::string& data, const Caller& caller);
  std::string IsAllowedPlayTournament(const std::string& data, const Caller& caller);
  // Admin.php
  std::string TournamentList();
  std::string TournamentLeaderboard(const std::string& data, bool botsOnly);
  std::string WinnerList(const std::string& data);

  const GameConfig& Config() const { return config_; }
  Writer& WriterForTests() { return *writer_; }
  // The single writer, shared with the operator console.
  Writer& DatabaseWriter() { return *writer_; }
  // The read connections; a request that only reads holds one snapshot over them.
  ReaderPool& Readers() { return *readers_; }
  int64_t NowSec() const { return clock_->NowSec(); }

 private:
  std::optional<Writer::IdempotencyKey> KeyFor(const char* endpoint, const Caller& caller,
                                               const std::string& fields) const;
  // The reply already given to this key, if any (the writer checks again inside its transaction).
  std::optional<std::string> StoredReply(const std::optional<Writer::IdempotencyKey>& key);
  // Runs a write of the signed-in player: once per idempotency key, within the account's
  // writes per second (limitedReply answers beyond them).
  std::string PlayerWrite(const char* endpoint, const Caller& caller, const std::string& fields,
                          Writer::Job job, std::string errorReply, std::string limitedReply);
  // The user named in a request must be the signed-in user.
  bool IsCaller(const Caller& caller, const std::string& name) const;

  GameConfig config_;
  std::shared_ptr<const Clock> clock_;
  Settings settings_;
  std::unique_ptr<ReaderPool> readers_;
  std::unique_ptr<Writer> writer_;
  Passwords passwords_;
  RateLimiter signInLimiter_;
  RateLimiter registrationLimiter_;
};

}  // namespace kelvra::server
