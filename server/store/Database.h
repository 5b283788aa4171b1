#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kelvra::server {

class Metrics;

struct DbError : std::runtime_error {
  explicit DbError(const std::string& what, bool mayRetry = false)
      : std::runtime_error(what), retryable(mayRetry) {}
  // The transaction lost a race with another connection (deadlock, busy, serialization):
  // running it again may succeed.
  bool retryable;
};

enum class Dialect { Sqlite, Postgres };

// One prepared statement of a connection, implemented per database.
class Statement {
 public:
  virtual ~Statement() = default;
  virtual void Bind(int index, int64_t value) = 0;
  virtual void Bind(int index, std::string_view value) = 0;
  virtual void BindNull(int index) = 0;
  virtual bool Step() = 0;
  virtual int64_t Int(int column) const = 0;
  virtual std::string Text(int column) const = 0;
  virtual bool IsNull(int column) const = 0;
  virtual int Columns() const = 0;
  virtual void Reset() = 0;
};

// A prepared statement from a connection's cache. Parameters are bound by number (?1, ?2...).
// The handle resets the statement when it goes out of scope.
class Query {
 public:
  explicit Query(Statement& stmt) : stmt_(&stmt) {}
  ~Query() { stmt_->Reset(); }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Query& Bind(int index, int64_t value) { return stmt_->Bind(index, value), *this; }
  Query& Bind(int index, std::string_view value) { return stmt_->Bind(index, value), *this; }
  Query& Bind(int index, const char* value) { return Bind(index, std::string_view(value)); }
  Query& BindNull(int index) { return stmt_->BindNull(index), *this; }

  bool Step() { return stmt_->Step(); }  // true while a row is available
  void Run() {                           // steps to completion; for statements without rows
    while (Step()) {
    }
  }
  int64_t Int(int column) const { return stmt_->Int(column); }
  std::string Text(int column) const { return stmt_->Text(column); }
  bool IsNull(int column) const { return stmt_->IsNull(column); }
  int Columns() const { return stmt_->Columns(); }

 private:
  Statement* stmt_;
};

// Hashes std::string and std::string_view alike, so a statement cache is searched without a copy
// of the statement's text.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// One database connection with its statement cache. Used by one thread at a time.
// Statements are written once for both databases: ?N parameters, ON CONFLICT, RETURNING.
class Db {
 public:
  virtual ~Db() = default;
  virtual Query Prepare(std::string_view sql) = 0;
  virtual void Exec(const std::string& sql) = 0;  // for schema and transaction control only
  virtual int64_t Changes() const = 0;            // rows changed by the last statement
  virtual Dialect Kind() const = 0;
  // Called by the writer between batches, after the callers have their replies.
  virtual void AfterCommit() {}
  // How large SQLite's write-ahead log may grow before the writer starts it over.
  virtual void LimitWal(int64_t /*bytes*/) {}
  // Makes every commit so far durable, when the commit itself did not wait for the disk. The
  // writer calls it before any caller hears of a commit, on threads of its own (several at a
  // time may be in it) while the connection goes on with the next batch, so it touches no state
  // of the connection.
  virtual void MakeDurable() {}
  // From now on commits return before they are on disk, and MakeDurable() waits for them
  // (SQLite's writer connections always do so). For the writer, which answers no caller
  // before MakeDurable().
  virtual void DeferDurability() {}
  // Starts a write transaction (SQLite takes the write lock at once, so it never has to
  // give up half-way).
  void Begin() { Prepare(Kind() == Dialect::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN").Run(); }
};

// How a SQLite writer connection writes its WAL: through the gathering VFS (two writes per commit;
// checked once per process at the first open, and SQLite's own VFS when the check fails), or
// through SQLite's own VFS (two writes per page).
enum class SqliteVfs { Gathering, Own };

// A database is a file path (SQLite) or a postgresql:// (or postgres://) connection URL.
bool IsPostgresTarget(std::string_view target);
// The target as it may be shown or logged: a URL without its password.
std::string RedactedTarget(const std::string& target);
// Opens a connection. A writer connection to SQLite creates the file (mode 0600), sets WAL
// mode and checkpoints in the background; its commits are durable after MakeDurable().
std::unique_ptr<Db> OpenDb(const std::string& target, bool writer, SqliteVfs vfs = SqliteVfs::Own);

// Thrown by a write job to undo its own changes and answer with the given reply.
struct Refusal {
  std::string reply;
};

// Like Refusal, but the reply is not kept for the request's idempotency key: the refusal holds
// for now only (a limit), so the same request sent again later is run again.
struct RetryLater {
  std::string reply;
};

// How a write job's account is locked before the job runs (Writer::Options::lockAccount).
enum class AccountLock {
  Held,     // locked by this transaction
  Busy,     // another transaction holds it (only when not waiting)
  Missing,  // no such account: the job runs and finds that out itself
};

// Connections for readers: a pool, each connection handed to one request at a time. With a
// maximum, requests beyond it wait for a connection (a PostgreSQL server allows only so many).
class ReaderPool {
 public:
  explicit ReaderPool(std::string target, int maxConnections = 0)
      : target_(std::move(target)), max_(maxConnections) {}
  class Lease {
   public:
    Lease(ReaderPool& pool, std::unique_ptr<Db> db)
        : pool_(&pool), owned_(std::move(db)), db_(owned_.get()) {}
    explicit Lease(Db& shared) : db_(&shared) {}  // a ReadTogether's connection, not returned here
    Lease(Lease&&) = default;
    ~Lease() {
      if (owned_) pool_->Give(std::move(owned_));
    }
    Db& operator*() { return *db_; }
    Db* operator->() { return db_; }

   private:
    ReaderPool* pool_ = nullptr;
    std::unique_ptr<Db> owned_;
    Db* db_;
  };
  Lease Take();

  // While one lives on a thread, the pool's Take() there hands out one connection, and on
  // SQLite its reads form one read transaction: a request that only reads starts and ends one
  // snapshot instead of one per statement (each start and end takes a lock that every reading
  // thread of the process shares). Only for work that reads alone: it must not wait for the
  // writer with the snapshot held, nor expect to see a write made meanwhile.
  class ReadTogether {
   public:
    explicit ReadTogether(ReaderPool& pool);
    ~ReadTogether();
    ReadTogether(const ReadTogether&) = delete;
    ReadTogether& operator=(const ReadTogether&) = delete;

   private:
    friend class ReaderPool;
    Db& Connection();
    ReaderPool& pool_;
    ReadTogether* outer_;
    std::optional<Lease> lease_;
    bool active_ = false;  // false inside another one on the same pool (it is not current then)
    bool inTransaction_ = false;
  };

 private:
  Lease TakeFromPool();  // a connection of its own, whatever scope is current
  void Give(std::unique_ptr<Db> db);
  std::string target_;
  int max_;
  int open_ = 0;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<Db>> idle_;
};

// The writer of one process. Jobs from all request threads are queued; the writer thread runs
// whatever has gathered in one transaction (group commit), each job inside its own savepoint,
// and answers the callers only after the commit is durable.
// A job that carries an idempotency key claims the key in the database in the same savepoint
// as its changes, so a key is answered once however many processes share the database; a
// key already answered gets its stored reply, or a refusal when it came with other fields.
class Writer {
 public:
  using Job = std::function<std::string(Db&)>;
  struct IdempotencyKey {
    std::string scope;        // endpoint and caller
    std::string key;          // the client's Idempotency-Key
    std::string fingerprint;  // digest of the request's fields
  };
  struct Options {
    int64_t keyLifetimeSec = 24 * 3600;
    // Each start of the WAL over costs the writer three flushes while commits wait, so
    // it is rare: about every 2 s at 35 k spends/s.
    int64_t walBytes = 256 << 20;
    SqliteVfs vfs = SqliteVfs::Gathering;
    // On PostgreSQL, where other processes write the same accounts: locks the account a job
    // names before the job runs, waiting for another transaction only when `wait` is set.
    // Every row a job changes belongs to its account, so a batch whose account is taken by
    // another process's open transaction is not held up by it: that job runs in the next
    // batch (and then waits). Batches take their accounts in one order (by name), so no two
    // transactions wait for each other.
    std::function<AccountLock(Db&, const std::string& account, bool wait)> lockAccount;
    // Where the writer counts its batches, the jobs left for a later batch and the batches run
    // again; none when null.
    Metrics* metrics = nullptr;
  };
  static constexpr const char* kKeyReusedReply =
      "false|This Idempotency-Key was already used for another request";

  explicit Writer(const std::string& target) : Writer(target, Options{}) {}
  Writer(const std::string& target, Options options);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Runs the job and returns its reply; errorReply answers when the job or the commit fails.
  // `account` names the account (lower case) whose rows the job changes, if there is one.
  std::string Run(Job job, std::string errorReply, std::optional<IdempotencyKey> key = std::nullopt,
                  int64_t nowSec = 0, std::string account = {});
  void Stop();
  // The reply stored for the key: the same request's reply, or kKeyReusedReply when the key
  // came with other fields; nothing when the key is new.
  static std::optional<std::string> StoredReply(Db& db, const IdempotencyKey& key);
  // Jobs waiting for the writer thread.
  size_t QueueLength() {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }
  // Jobs per commit so far (the group-commit factor).
  double MeanBatchSize() const { return batches_ ? double(jobs_.load()) / double(batches_) : 0.0; }

  // Failure injection for tests: the Nth commit from now fails (1 = the next one); the Nth
  // flush to disk from now fails (its batches committed, but may be lost).
  void FailCommitAfter(int n) { failCommitAfter_ = n; }
  void FailFlushAfter(int n) { failFlushAfter_ = n; }
  // For tests: the next flush to begin waits before it flushes until release is called;
  // started is ready once it waits.
  struct HeldFlush {
    std::shared_future<void> started;
    std::function<void()> release;
  };
  HeldFlush HoldNextFlush();

 private:
  struct Pending {
    Job job;
    std::string errorReply;
    std::optional<IdempotencyKey> key;
    int64_t nowSec;
    std::string account;
    int deferred = 0;  // batches that left it for later, its account being taken
    std::promise<std::string> done;
  };
  void Loop();
  void RunBatch(std::vector<std::unique_ptr<Pending>>& batch);
  // One attempt at the whole batch; false when it lost a race and may be tried again.
  bool TryBatch(std::vector<std::unique_ptr<Pending>>& batch,
                std::vector<std::optional<std::string>>& replies, bool careful);
  // The job's reply, or nothing when it is left for the next batch.
  std::optional<std::string> RunOne(Pending& p, bool careful);
  void Sweep(int64_t now, int64_t keysAdded);
  void Count(const char* rerunReason);
  void NotifyLoop();

  Options options_;
  std::unique_ptr<Db> db_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::unique_ptr<Pending>> queue_;
  bool stop_ = false;
  std::atomic<int> failCommitAfter_{0};
  std::atomic<int> failFlushAfter_{0};
  std::atomic<int64_t> batches_{0};
  std::atomic<int64_t> jobs_{0};
  // Batches still to run with a savepoint per job, after one of them had to undo a job.
  static constexpr int kCarefulBatches = 32;
  int carefulBatches_ = 0;
  // Expired keys and sessions are deleted a bounded number of rows at a time, so no commit
  // waits on a large delete however many rows have expired.
  int64_t lastSweepSec_ = 0;
  bool sweepBehind_ = false;
  // Committed batches go to flusher threads that make them durable and then wake their
  // callers, so the writer runs the next batch while the disk takes the last ones. With more
  // than one, a batch committed during a flush need not wait for that flush to end before its
  // own; and a flush that ends answers every batch committed before it began, also those
  // another flush still waits for, so one slow flush holds up no reply that a later one
  // covered (this disk has flushes of tens of milliseconds now and then).
  static constexpr int kFlushers = 3;
  struct Answered {
    uint64_t seq;  // the order of commits
    std::vector<std::unique_ptr<Pending>> batch;
    std::vector<std::string> replies;
  };
  std::mutex notifyMutex_;
  std::condition_variable notifyCv_;
  std::deque<Answered> answered_;  // committed, not answered yet, in commit order
  uint64_t committedSeq_ = 0;      // the last batch committed
  uint64_t flushingSeq_ = 0;       // the last batch a flush has begun for
  std::function<void()> holdNextFlush_;
  bool notifyStop_ = false;
  std::vector<std::thread> notifiers_;
  std::thread thread_;
};

}  // namespace kelvra::server
