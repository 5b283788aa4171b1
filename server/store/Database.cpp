#include "server/store/Database.h"

#include "server/core/Metrics.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <utility>

namespace kelvra::server {

std::unique_ptr<Db> OpenSqlite(const std::string& path, bool writer, SqliteVfs vfs);
std::unique_ptr<Db> OpenPostgres(const std::string& url);

bool IsPostgresTarget(std::string_view target) {
  return target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0;
}

std::string RedactedTarget(const std::string& target) {
  if (!IsPostgresTarget(target)) return target;
  size_t scheme = target.find("://");
  size_t at = target.find('@');
  size_t colon = target.find(':', scheme + 3);
  std::string shown = target;
  if (at != std::string::npos && colon != std::string::npos && colon < at)
    shown = target.substr(0, colon) + ":***" + target.substr(at);
  size_t password = shown.find("password=");
  if (password != std::string::npos) {
    size_t end = shown.find('&', password);
    shown = shown.substr(0, password) + "password=***" + (end == std::string::npos ? "" : shown.substr(end));
  }
  return shown;
}

std::unique_ptr<Db> OpenDb(const std::string& target, bool writer, SqliteVfs vfs) {
  if (IsPostgresTarget(target)) return OpenPostgres(target);
  return OpenSqlite(target, writer, vfs);
}

namespace {
thread_local ReaderPool::ReadTogether* currentReadTogether = nullptr;
}

ReaderPool::ReadTogether::ReadTogether(ReaderPool& pool) : pool_(pool), outer_(currentReadTogether) {
  for (ReadTogether* t = outer_; t; t = t->outer_)
    if (&t->pool_ == &pool) return;  // inside one already: its reads are these reads
  currentReadTogether = this;
  active_ = true;
}

ReaderPool::ReadTogether::~ReadTogether() {
  if (!active_) return;
  currentReadTogether = outer_;
  if (!inTransaction_) return;
  try {
    (*lease_)->Prepare("COMMIT").Run();
  } catch (...) {
    try {
      (*lease_)->Exec("ROLLBACK");
    } catch (...) {
    }
  }
}

Db& ReaderPool::ReadTogether::Connection() {
  if (!lease_) {
    lease_.emplace(pool_.TakeFromPool());
    // A deferred BEGIN: the snapshot starts with the first read. PostgreSQL would pay two
    // round trips for it, and its reads take no shared lock.
    if ((*lease_)->Kind() == Dialect::Sqlite) {
      (*lease_)->Prepare("BEGIN").Run();
      inTransaction_ = true;
    }
  }
  return **lease_;
}

ReaderPool::Lease ReaderPool::Take() {
  for (ReadTogether* t = currentReadTogether; t; t = t->outer_)
    if (&t->pool_ == this) return Lease(t->Connection());
  return TakeFromPool();
}

ReaderPool::Lease ReaderPool::TakeFromPool() {
  {
    std::unique_lock lock(mutex_);
    returned_.wait(lock, [this] { return !idle_.empty() || max_ <= 0 || open_ < max_; });
    if (!idle_.empty()) {
      auto db = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(db));
    }
    ++open_;
  }
  try {
    return Lease(*this, OpenDb(target_, false));
  } catch (...) {
    std::lock_guard lock(mutex_);
    --open_;
    returned_.notify_one();
    throw;
  }
}

void ReaderPool::Give(std::unique_ptr<Db> db) {
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(db));
  }
  returned_.notify_one();
}

Writer::Writer(const std::string& target, Options options)
    : options_(std::move(options)), db_(OpenDb(target, true, options_.vfs)) {
  db_->LimitWal(options_.walBytes);
  db_->DeferDurability();
  for (int i = 0; i < kFlushers; ++i) notifiers_.emplace_back([this] { NotifyLoop(); });
  thread_ = std::thread([this] { Loop(); });
}

Writer::~Writer() { Stop(); }

void Writer::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (stop_) return;
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard lock(notifyMutex_);
    notifyStop_ = true;
  }
  notifyCv_.notify_all();
  for (auto& t : notifiers_) t.join();
  notifiers_.clear();
  db_.reset();
}

void Writer::NotifyLoop() {
  pthread_setname_np(pthread_self(), "kelvra-notify");
  std::unique_lock lock(notifyMutex_);
  while (true) {
    notifyCv_.wait(lock, [this] { return notifyStop_ || flushingSeq_ < committedSeq_; });
    if (flushingSeq_ == committedSeq_) return;  // stopping, and every batch flushed
    // Every batch committed so far is made durable at once (one flush for many batches),
    // and only then are the callers told.
    const uint64_t upTo = committedSeq_;
    flushingSeq_ = upTo;
    auto hold = std::exchange(holdNextFlush_, nullptr);
    lock.unlock();
    if (hold) hold();
    bool durable = true;
    try {
      db_->MakeDurable();
      int fail = failFlushAfter_.load();
      if (fail > 0 && failFlushAfter_.fetch_sub(1) == 1) throw DbError("injected flush failure");
    } catch (...) {
      durable = false;  // the commits may be lost: answer as for a failed commit
    }
    lock.lock();
    std::vector<Answered> ready;
    while (!answered_.empty() && answered_.front().seq <= upTo) {
      ready.push_back(std::move(answered_.front()));
      answered_.pop_front();
    }
    lock.unlock();
    for (Answered& a : ready)
      for (size_t i = 0; i < a.batch.size(); ++i)
        a.batch[i]->done.set_value(durable ? std::move(a.replies[i]) : a.batch[i]->errorReply);
    lock.lock();
  }
}

Writer::HeldFlush Writer::HoldNextFlush() {
  auto started = std::make_shared<std::promise<void>>();
  auto released = std::make_shared<std::promise<void>>();
  std::lock_guard lock(notifyMutex_);
  holdNextFlush_ = [started, wait = released->get_future().share()] {
    started->set_value();
    wait.wait();
  };
  return {started->get_future().share(), [released] { released->set_value(); }};
}

std::string Writer::Run(Job job, std::string errorReply, std::optional<IdempotencyKey> key, int64_t nowSec,
                        std::string account) {
  auto pending = std::make_unique<Pending>();
  pending->job = std::move(job);
  pending->errorReply = std::move(errorReply);
  pending->key = std::move(key);
  pending->nowSec = nowSec;
  pending->account = std::move(account);
  auto future = pending->done.get_future();
  {
    std::lock_guard lock(mutex_);
    if (stop_) return pending->errorReply;
    queue_.push_back(std::move(pending));
  }
  cv_.notify_one();
  return future.get();
}

void Writer::Loop() {
  pthread_setname_np(pthread_self(), "kelvra-writer");
  std::vector<std::unique_ptr<Pending>> batch;
  while (true) {
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping and drained
      while (!queue_.empty() && batch.size() < 1024) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    RunBatch(batch);
    batch.clear();
  }
}

namespace {
void Rollback(Db& db) {
  try {
    db.Exec("ROLLBACK");
  } catch (...) {
  }
}

// Thrown in a batch run without savepoints when one of its jobs must be undone alone.
struct NeedsSavepoints {};
}  // namespace

void Writer::Count(const char* why) {
  if (options_.metrics)
    options_.metrics
        ->Counter("kelvra_writer_batch_reruns_total", {{"reason", why}},
                  "Batches run again: with a savepoint per job, or after a lost race (deadlock, busy, "
                  "serialization failure, connection lost)")
        .Add();
}

void Writer::RunBatch(std::vector<std::unique_ptr<Pending>>& batch) {
  // Accounts are locked in the order of their names, by every process alike; jobs without
  // one come last.
  if (options_.lockAccount)
    std::stable_sort(batch.begin(), batch.end(), [](const auto& a, const auto& b) {
      if (a->account.empty() != b->account.empty()) return b->account.empty();
      return a->account < b->account;
    });
  std::vector<std::optional<std::string>> replies(batch.size());
  bool committed = false;
  static thread_local std::minstd_rand random(std::random_device{}());
  // Most batches have no job to undo, so they run without a savepoint per job (which would
  // copy every page each job touches). When one must be undone, the batch is run again with
  // savepoints, and so are the next ones for a while, in case a client keeps causing it.
  bool careful = carefulBatches_ > 0;
  if (careful) --carefulBatches_;
  // A batch that lost a race with another process (a deadlock, a busy database) is run again
  // from the start; its jobs are pure functions of the database.
  for (int attempt = 0; attempt < 8 && !committed; ++attempt) {
    try {
      committed = TryBatch(batch, replies, careful);
    } catch (const NeedsSavepoints&) {
      Rollback(*db_);
      Count("savepoints");
      careful = true;
      carefulBatches_ = kCarefulBatches;
      --attempt;
    } catch (const DbError& e) {
      Rollback(*db_);
      if (!e.retryable) break;
      Count("lost_race");
      std::this_thread::sleep_for(std::chrono::milliseconds(1 + random() % (4 << attempt)));
    } catch (...) {
      Rollback(*db_);
      break;
    }
  }
  if (!committed)
    for (size_t i = 0; i < batch.size(); ++i) replies[i] = batch[i]->errorReply;
  // Jobs whose account another transaction held go to the front of the queue, for the next
  // batch; the others are answered once their commit is durable.
  Answered answered;
  std::vector<std::unique_ptr<Pending>> later;
  for (size_t i = 0; i < batch.size(); ++i) {
    if (replies[i]) {
      answered.batch.push_back(std::move(batch[i]));
      answered.replies.push_back(std::move(*replies[i]));
    } else {
      ++batch[i]->deferred;
      later.push_back(std::move(batch[i]));
    }
  }
  if (!later.empty()) {
    std::lock_guard lock(mutex_);
    for (auto it = later.rbegin(); it != later.rend(); ++it) queue_.push_front(std::move(*it));
  }
  jobs_ += static_cast<int64_t>(answered.batch.size());
  ++batches_;
  if (options_.metrics) {
    static const std::vector<double> sizes = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024};
    options_.metrics->Histogram("kelvra_writer_batch_jobs", {}, "Jobs per commit of the writer", sizes)
        .Observe(static_cast<double>(answered.batch.size()));
    if (!later.empty())
      options_.metrics
          ->Counter("kelvra_writer_deferred_jobs_total", {},
                    "Jobs left for a later batch: another process's transaction held their account")
          .Add(static_cast<int64_t>(later.size()));
  }
  {
    std::lock_guard lock(notifyMutex_);
    answered.seq = ++committedSeq_;
    answered_.push_back(std::move(answered));
  }
  notifyCv_.notify_one();
  db_->AfterCommit();
}

bool Writer::TryBatch(std::vector<std::unique_ptr<Pending>>& batch,
                      std::vector<std::optional<std::string>>& replies, bool careful) {
  db_->Begin();
  int64_t keys = 0, now = 0;
  for (size_t i = 0; i < batch.size(); ++i) {
    replies[i] = RunOne(*batch[i], careful);
    if (batch[i]->key) ++keys;
    now = std::max(now, batch[i]->nowSec);
  }
  if (now > 0) Sweep(now, keys);
  int fail = failCommitAfter_.load();
  if (fail > 0 && failCommitAfter_.fetch_sub(1) == 1) throw DbError("injected commit failure");
  db_->Prepare("COMMIT").Run();
  return true;
}

std::optional<std::string> Writer::StoredReply(Db& db, const IdempotencyKey& key) {
  auto q = db.Prepare("SELECT fingerprint, reply FROM idempotency_keys WHERE scope = ?1 AND key = ?2");
  q.Bind(1, key.scope).Bind(2, key.key);
  if (!q.Step()) return std::nullopt;
  std::string fingerprint = q.Text(0);
  // Keys stored before fingerprints were kept have none and answer as they did.
  return fingerprint.empty() || fingerprint == key.fingerprint ? q.Text(1) : kKeyReusedReply;
}

std::optional<std::string> Writer::RunOne(Pending& p, bool careful) {
  Db& db = *db_;
  // Taken by another process's transaction: left for the next batch, which waits for it.
  if (options_.lockAccount && !p.account.empty() &&
      options_.lockAccount(db, p.account, p.deferred > 0) == AccountLock::Busy)
    return std::nullopt;
  // A key answered before is rare (a retry), so it is not looked up first: its insert below
  // finds it, and the job's changes are undone (without a savepoint, by running the batch
  // again with them; see RunBatch).
  auto undo = [&db, careful] {
    if (!careful) throw NeedsSavepoints{};
    db.Prepare("ROLLBACK TO job").Run();
    db.Prepare("RELEASE job").Run();
  };
  // A job that is not answered (a limit, a failure) answers a key answered before with that.
  auto storedOr = [&db, &p](std::string reply) {
    if (p.key)
      if (auto stored = StoredReply(db, *p.key)) return *stored;
    return reply;
  };
  if (careful) db.Prepare("SAVEPOINT job").Run();
  std::string reply;
  try {
    reply = p.job(db);
  } catch (const Refusal& r) {
    if (!careful) throw NeedsSavepoints{};
    db.Prepare("ROLLBACK TO job").Run();  // the refusal is kept for the key below
    reply = r.reply;
  } catch (const RetryLater& r) {
    undo();
    return storedOr(r.reply);
  } catch (const DbError& e) {
    if (e.retryable) throw;
    undo();
    return storedOr(p.errorReply);  // a failure is not remembered: a retry may succeed
  } catch (...) {
    undo();
    return storedOr(p.errorReply);
  }
  if (p.key) {
    // Another process may have answered the same key meanwhile: on PostgreSQL this insert
    // waits for that transaction, and when it committed, its answer stands and ours goes.
    db.Prepare(
          "INSERT INTO idempotency_keys(scope, key, fingerprint, reply, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (scope, key) DO NOTHING")
        .Bind(1, p.key->scope)
        .Bind(2, p.key->key)
        .Bind(3, p.key->fingerprint)
        .Bind(4, reply)
        .Bind(5, p.nowSec)
        .Run();
    if (db.Changes() == 0) {
      undo();
      if (auto stored = StoredReply(db, *p.key)) return *stored;
      throw DbError("idempotency key vanished", true);
    }
  }
  if (careful) db.Prepare("RELEASE job").Run();
  return reply;
}

void Writer::Sweep(int64_t now, int64_t keysAdded) {
  Db& db = *db_;
  // Expired keys: up to twice as many as this batch added (and a minimum), so the sweep keeps
  // up with any rate of new keys; it runs every batch while it is behind, else once a second.
  if (sweepBehind_ || now != lastSweepSec_) {
    int64_t limit = 2 * keysAdded + 256;
    // On PostgreSQL, rows another process is deleting or changing are left to it.
    const std::string lockHint = db.Kind() == Dialect::Postgres ? " FOR UPDATE SKIP LOCKED" : "";
    // The oldest keys by id, which are added in time order: of those, the expired ones.
    db.Prepare(std::string("DELETE FROM idempotency_keys WHERE id IN (SELECT id FROM (SELECT id, created_at "
                           "FROM idempotency_keys ORDER BY id LIMIT ?2") +
               lockHint + ") AS oldest WHERE created_at < ?1)")
        .Bind(1, now - options_.keyLifetimeSec)
        .Bind(2, limit)
        .Run();
    sweepBehind_ = db.Changes() >= limit;
    if (now / 60 != lastSweepSec_ / 60) {
      // Once a minute: expired sessions, and rate windows that have passed.
      db.Prepare(
            "DELETE FROM sessions WHERE token_hash IN (SELECT token_hash FROM sessions "
            "WHERE expires_at <= ?1 LIMIT 1000" +
            lockHint + ")")
          .Bind(1, now)
          .Run();
      db.Prepare(
            "DELETE FROM write_budget WHERE username IN (SELECT username FROM write_budget "
            "WHERE at_second < ?1 LIMIT 1000" +
            lockHint + ")")
          .Bind(1, now - 60)
          .Run();
      db.Prepare(
            "DELETE FROM sign_in_failures WHERE username IN (SELECT username FROM sign_in_failures "
            "WHERE locked_until < ?1 AND window_start < ?2 LIMIT 1000" +
            lockHint + ")")
          .Bind(1, now)
          .Bind(2, now - 86400)
          .Run();
    }
    lastSweepSec_ = now;
  }
}

}  // namespace kelvra::server
