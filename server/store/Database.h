#pragma once
#include <sqlite3.h>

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
#include <unordered_map>
#include <vector>

namespace kelvra::server {

struct DbError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Db;

// A prepared statement from a connection's cache. Parameters are bound by number (?1, ?2...).
// The handle resets the statement when it goes out of scope.
class Query {
public:
    Query(sqlite3_stmt* stmt, Db& db) : stmt_(stmt), db_(&db) {}
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& Bind(int index, int64_t value);
    Query& Bind(int index, std::string_view value);
    Query& Bind(int index, const char* value) { return Bind(index, std::string_view(value)); }
    Query& BindNull(int index);

    bool Step();          // true while a row is available
    void Run();           // steps to completion; for statements without rows
    int64_t Int(int column) const;
    std::string Text(int column) const;
    bool IsNull(int column) const;
    int Columns() const { return sqlite3_column_count(stmt_); }

private:
    sqlite3_stmt* stmt_;
    Db* db_;
};

// One SQLite connection with its statement cache. Used by one thread at a time.
class Db {
public:
    Db(const std::string& path, bool writer);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    Query Prepare(std::string_view sql);
    void Exec(const std::string& sql);  // for schema and transaction control only
    int64_t Changes() const { return sqlite3_changes64(db_); }
    int64_t LastInsertId() const { return sqlite3_last_insert_rowid(db_); }
    sqlite3* Handle() const { return db_; }
    [[noreturn]] void Fail(const char* what) const;

private:
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

// Thrown by a write job to undo its own changes and answer with the given reply.
struct Refusal {
    std::string reply;
};

// Connections for readers: a small pool, each connection handed to one request at a time.
class ReaderPool {
public:
    explicit ReaderPool(std::string path) : path_(std::move(path)) {}
    class Lease {
    public:
        Lease(ReaderPool& pool, std::unique_ptr<Db> db) : pool_(&pool), db_(std::move(db)) {}
        Lease(Lease&&) = default;
        ~Lease() { if (db_) pool_->Give(std::move(db_)); }
        Db& operator*() { return *db_; }
        Db* operator->() { return db_.get(); }
    private:
        ReaderPool* pool_;
        std::unique_ptr<Db> db_;
    };
    Lease Take();

private:
    void Give(std::unique_ptr<Db> db);
    std::string path_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Db>> idle_;
};

// The single writer. Jobs from all request threads are queued; the writer thread runs
// whatever has gathered in one transaction (group commit), each job inside its own
// savepoint, and answers the callers only after the commit is durable.
// A job that carries an idempotency key is answered from the stored reply when that key
// was already answered, and its reply is stored in the same transaction as its changes.
class Writer {
public:
    using Job = std::function<std::string(Db&)>;
    struct IdempotencyKey {
        std::string scope;
        std::string key;
    };

    explicit Writer(const std::string& path);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Runs the job and returns its reply; errorReply answers when the job or the commit fails.
    std::string Run(Job job, std::string errorReply,
                    std::optional<IdempotencyKey> key = std::nullopt, int64_t nowSec = 0);
    void Stop();
    // The stored reply's row for an idempotency key already answered, if any.
    std::optional<int64_t> FindAnswered(const IdempotencyKey& key) const;
    // Jobs waiting for the writer thread.
    size_t QueueLength() {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }
    // Jobs per commit so far (the group-commit factor).
    double MeanBatchSize() const { return batches_ ? double(jobs_.load()) / double(batches_) : 0.0; }

    // Failure injection for tests: the Nth commit from now fails (1 = the next one).
    void FailCommitAfter(int n) { failCommitAfter_ = n; }

private:
    struct Pending {
        Job job;
        std::string errorReply;
        std::optional<IdempotencyKey> key;
        int64_t nowSec;
        std::promise<std::string> done;
    };
    void Loop();
    void RunBatch(std::vector<std::unique_ptr<Pending>>& batch);
    void NotifyLoop();
    static int OnWalCommit(void* self, sqlite3*, const char*, int frames);
    void LoadKeys();
    void ForgetKeysBefore(int64_t cutoffSec);
    static std::string MapKey(const IdempotencyKey& key) { return key.scope + '\x1f' + key.key; }

    Db db_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::unique_ptr<Pending>> queue_;
    bool stop_ = false;
    std::atomic<int> failCommitAfter_{0};
    std::atomic<int64_t> batches_{0};
    std::atomic<int64_t> jobs_{0};
    int64_t lastCleanupSec_ = 0;  // first batch with a time cleans up, then every ten minutes
    std::string path_;
    // Answered idempotency keys -> row of idempotency_log. Changed by the writer thread only,
    // after its commit; read by request threads under the lock.
    struct KeyRow {
        int64_t row;
        int64_t createdAt;
    };
    mutable std::mutex keysMutex_;
    std::unordered_map<std::string, KeyRow> keys_;
    // Answered batches go to a second thread that wakes their callers, so the writer can
    // start the next batch at once.
    struct Answered {
        std::vector<std::unique_ptr<Pending>> batch;
        std::vector<std::string> replies;
    };
    std::mutex notifyMutex_;
    std::condition_variable notifyCv_;
    std::deque<Answered> answered_;
    bool notifyStop_ = false;
    std::thread notifier_;
    // Frames in the WAL after the last commit; the writer checkpoints between batches, after
    // the batch's callers have their replies, so the WAL is reset instead of growing.
    int walFrames_ = 0;
    std::thread thread_;
};

}  // namespace kelvra::server
