#include "server/service/Services.h"

#include <algorithm>
#include <thread>

#include "server/core/Log.h"
#include "server/core/Text.h"
#include "server/store/Migrations.h"
#include "server/store/Store.h"

namespace kelvra::server {

Services::Services(const std::string& dbPath, GameConfig config, std::shared_ptr<const Clock> clock,
                   Settings settings)
    : config_(std::move(config)),
      clock_(std::move(clock)),
      settings_(settings),
      passwords_(settings.hash, settings.hashThreads > 0
                                    ? settings.hashThreads
                                    : std::max(1, int(std::thread::hardware_concurrency()))),
      signInLimiter_(settings.signInsPerMinute, 60'000),
      registrationLimiter_(settings.registrationsPerHour, 3'600'000),
      results_(metrics_) {
  PrepareDatabase(dbPath);
  Writer::Options writerOptions;
  writerOptions.keyLifetimeSec = settings.keyLifetimeSec;
  writerOptions.vfs = settings.sqliteVfs;
  if (IsPostgresTarget(dbPath)) writerOptions.lockAccount = store::LockAccount;
  writerOptions.metrics = &metrics_;
  writer_ = std::make_unique<Writer>(dbPath, writerOptions);
  metrics_.Gauge("kelvra_writer_queue_jobs", {}, "Jobs waiting for the writer",
                 [this] { return static_cast<double>(writer_->QueueLength()); });
  metrics_.Gauge("kelvra_hash_queue", {}, "Password hashes waiting for a hashing process",
                 [this] { return static_cast<double>(passwords_.Waiting()); });
  metrics_.Gauge("kelvra_hash_process_restarts", {}, "Password hashing processes replaced after they ended",
                 [this] { return static_cast<double>(passwords_.Restarts()); });
  // SQLite: one reading connection per core. Every connection more would make each read's
  // lock on the shared WAL index walk a longer list, and more threads cannot read at once.
  int cores = std::max(4, static_cast<int>(std::thread::hardware_concurrency()));
  readers_ =
      std::make_unique<ReaderPool>(dbPath, IsPostgresTarget(dbPath) ? settings.readerConnections : cores);
  if (!settings_.assetsDir.empty()) levels_ = LevelFiles::Load(settings_.assetsDir);
  int replayThreads = settings_.replayThreads > 0 ? settings_.replayThreads
                                                  : std::max(1, int(std::thread::hardware_concurrency()));
  replays_ = std::make_unique<ReplayPool>(
      settings_.replay ? settings_.replay : ReplayFunction(&KelvraMatch::ReplayLevel), replayThreads,
      // Each waiting replay holds a request worker: beyond one waiting per replay thread, a
      // result is answered "busy" (its attempt stays open) and the workers serve the rest.
      size_t(replayThreads), settings_.replaySeconds, metrics_);
  if (settings_.sweepIntervalSec > 0) sweeper_ = std::thread([this] { SweepLoop(); });
}

Services::~Services() {
  {
    std::lock_guard lock(sweepMutex_);
    sweepStop_ = true;
  }
  sweepWake_.notify_all();
  if (sweeper_.joinable()) sweeper_.join();
  replays_.reset();
  writer_->Stop();
}

std::optional<std::string> Services::ResolveSession(const std::string& token) {
  if (token.size() != 64) return std::nullopt;
  auto db = readers_->Take();
  auto q = db->Prepare(
      "SELECT s.username, s.expires_at, u.banned FROM sessions s JOIN users u ON u.username = s.username "
      "WHERE s.token_hash = ?1");
  q.Bind(1, HashToken(token));
  if (!q.Step()) return std::nullopt;
  if (q.Int(1) <= clock_->NowSec() || q.Int(2) != 0) return std::nullopt;
  return q.Text(0);
}

std::optional<Writer::IdempotencyKey> Services::KeyFor(const char* endpoint, const Caller& caller,
                                                       const std::string& fields) const {
  if (caller.idempotencyKey.empty()) return std::nullopt;
  // Keys are scoped to the endpoint and the caller, so one client cannot replay another's reply.
  std::string who = caller.user ? "user:" + ToLowerAscii(*caller.user) : "addr:" + caller.address;
  std::string scope = std::string(endpoint) + " " + who;
  return Writer::IdempotencyKey{scope, caller.idempotencyKey, HashToken(scope + "\n" + fields).substr(0, 32)};
}

std::optional<std::string> Services::StoredReply(const std::optional<Writer::IdempotencyKey>& key) {
  if (!key) return std::nullopt;
  auto db = readers_->Take();
  return Writer::StoredReply(*db, *key);
}

std::string Services::PlayerWrite(const char* endpoint, const Caller& caller, const std::string& fields,
                                  Writer::Job job, std::string errorReply, std::string limitedReply) {
  int64_t now = clock_->NowSec();
  int64_t perSecond = settings_.writesPerSecond;
  std::string user = caller.user.value_or("");
  std::string reply = writer_->Run(
      [job = std::move(job), user, now, perSecond, limitedReply](Db& db) {
        // Over the limit: refused for now, and a retry with the same key is run again later.
        if (perSecond > 0 && !store::ChargeWrite(db, user, now, perSecond)) throw RetryLater{limitedReply};
        return job(db);
      },
      std::move(errorReply), KeyFor(endpoint, caller, fields), now, ToLowerAscii(user));
  // Counted here, not in the job, which may run more than once.
  if (reply == limitedReply) CountRefusal("write_limit");
  return reply;
}

void Services::CountRefusal(const char* reason) {
  metrics_.Counter("kelvra_refusals_total", {{"reason", reason}}, "Requests refused by a limit, by limit")
      .Add();
}

bool Services::IsCaller(const Caller& caller, const std::string& name) const {
  return caller.user && IEquals(*caller.user, name);
}

}  // namespace kelvra::server
