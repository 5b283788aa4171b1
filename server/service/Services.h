#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "server/core/Clock.h"
#include "server/core/Metrics.h"
#include "server/service/GameConfig.h"
#include "server/service/LevelFiles.h"
#include "server/service/Replays.h"
#include "server/service/Security.h"
#include "server/store/AttemptStore.h"
#include "server/store/DailyStore.h"
#include "server/store/Database.h"

namespace kelvra::server {

class Log;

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
    // Results are taken only when their replay on the server ends as claimed.
    std::string assetsDir;             // Levels/N.txt and Tournament/N.txt are read from here
    ReplayFunction replay;             // empty: the board's KelvraMatch::ReplayLevel
    std::function<uint64_t()> newSeed;  // empty: libsodium's CSPRNG (tests repeat a sequence)
    int replayThreads = 0;             // 0: one per core
    double replaySeconds = 0.5;        // the CPU time one replay may take
    int64_t attemptLifetimeSec = 24 * 3600;
    // The game clock may run ahead of the server's by this much (timer granularity, the
    // clocks of several processes).
    double clockSlackSec = 2;
    int64_t runsKeptPerBoard = 100;    // stored runs of the top rows of every leaderboard
    int64_t runKeepSec = 24 * 3600;    // and of everyone else for this long
    int64_t sweepIntervalSec = 300;    // expired attempts and old runs; 0: only when asked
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
  std::string StartCampaignLevel(const std::string& data, const Caller& caller);
  std::string SaveCampaignLevel(const std::string& data, const std::string& playLog, const Caller& caller);
  std::string CampaignLeaderboard(const std::string& data);
  std::string CampaignRun(const std::string& data);
  // The daily challenge (Campaign.php): one campaign level and seed a day (UTC) for everyone.
  std::string GetDailyChallenge(const std::string& data, const Caller& caller);
  std::string StartDailyChallenge(const std::string& data, const Caller& caller);
  std::string SaveDailyChallenge(const std::string& data, const std::string& playLog, const Caller& caller);
  std::string DailyLeaderboard(const std::string& data);
  // An operator's choice of a later day's level (the console and the CLI); the reason when it
  // cannot be set. The seed stays the server's own.
  static std::optional<std::string> SetDailyLevel(Db& db, const std::string& day, int64_t level,
                                                  int64_t campaignLevels, const std::string& operatorName,
                                                  int64_t nowSec);
  static std::string UtcDayText(int64_t unixSec);  // "YYYY-MM-DD"
  int64_t CampaignLevelCount() const { return ShippedCampaignLevels(); }
  // The day's challenge, picked from the date when no one has asked for it yet.
  store::DailyChallenge DailyChallengeOf(int64_t dayNumber);
  // Tournament.php
  std::string StartTournamentLevel(const std::string& data, const Caller& caller);
  std::string SaveTournament(const std::string& data, const std::string& playLog, const Caller& caller);
  std::string TournamentRun(const std::string& data);
  std::string SaveTournamentLifes(const std::string& data, const Caller& caller);
  std::string GetTournamentData(const std::string& data, const Caller& caller);
  std::string GetTournamentLifes(const std::string& data, const Caller& caller);
  std::string IsAllowedPlayTournament(const std::string& data, const Caller& caller);
  // Admin.php
  std::string TournamentList();
  std::string TournamentLeaderboard(const std::string& data, bool botsOnly);
  std::string WinnerList(const std::string& data);
  // "tourId,username": "true#<place>#<players>" (place 1 for the first), refused when the player
  // has not entered the tournament.
  std::string TournamentRank(const std::string& data);

  // Deletes attempts past their lifetime and the stored runs that no leaderboard shows near
  // its top any more; a thread runs it every sweepIntervalSec.
  void SweepAttemptsAndRuns();
  const ResultCounts& Results() const { return results_; }
  size_t ReplaysWaiting() const { return replays_->Waiting(); }
  // Where refused results are written (one line each); none: not written.
  void SetEventLog(Log* log) { eventLog_ = log; }

  const GameConfig& Config() const { return config_; }
  // The server's counters (GET /metrics on the console listener): spends, sign-ins, refusals,
  // the writer's batches; the HTTP layer's requests too.
  Metrics& MetricsRegistry() { return metrics_; }
  Writer& WriterForTests() { return *writer_; }
  // The single writer, shared with the operator console.
  Writer& DatabaseWriter() { return *writer_; }
  // The read connections; a request that only reads holds one snapshot over them.
  ReaderPool& Readers() { return *readers_; }
  int64_t NowSec() const { return clock_->NowSec(); }

 private:
  LoginOutcome CheckSignIn(const std::string& field, const Caller& caller);
  // Counts a refusal for a limit (kelvra_refusals_total{reason}).
  void CountRefusal(const char* reason);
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
  int64_t ShippedCampaignLevels() const;

  // A won level as the game claims it.
  struct Claim {
    std::string user;
    bool tournament = false;
    std::string tourId;
    int64_t level = 0;
    int64_t stars = -1;  // -1: not claimed (tournaments)
    int64_t score = 0;
    std::string attemptId;
    store::GameKind game = store::GameKind::Campaign;
    std::optional<uint64_t> seed;  // the seed the attempt must have been dealt (the daily's)
  };
  // Records a new attempt and answers its id and seed.
  std::string StartAttempt(const char* endpoint, const Caller& caller, const std::string& fields,
                           store::Attempt attempt, std::function<std::optional<std::string>(Db&)> recheck);
  // Takes a claimed result only through a replay of its log that ends as claimed; then runs
  // `apply` (the game's own rules) in the same transaction that uses up the attempt.
  std::string VerifiedWrite(const char* endpoint, const Caller& caller, const std::string& fields,
                            const Claim& claim, const std::string& playLog,
                            std::function<std::string(Db&)> apply);
  std::string Refuse(ResultRefusal kind, const std::string& user, const std::string& reply,
                     const std::string& detail = "");
  void SweepLoop();

  Metrics metrics_;  // first: the writer counts into it until it stops
  GameConfig config_;
  std::shared_ptr<const Clock> clock_;
  Settings settings_;
  std::unique_ptr<ReaderPool> readers_;
  std::unique_ptr<Writer> writer_;
  Passwords passwords_;
  RateLimiter signInLimiter_;
  RateLimiter registrationLimiter_;
  LevelFiles levels_;
  std::unique_ptr<ReplayPool> replays_;
  ResultCounts results_;
  Log* eventLog_ = nullptr;
  std::mutex replayingMutex_;
  std::set<std::string> replaying_;  // attempts whose result is being replayed now
  std::mutex sweepMutex_;
  std::condition_variable sweepWake_;
  bool sweepStop_ = false;
  std::thread sweeper_;
};

}  // namespace kelvra::server
