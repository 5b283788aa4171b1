#include "server/store/Database.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>

namespace kelvra::server {

Query::~Query() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

Query& Query::Bind(int index, int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) db_->Fail("bind");
    return *this;
}

Query& Query::Bind(int index, std::string_view value) {
    if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        db_->Fail("bind");
    return *this;
}

Query& Query::BindNull(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) db_->Fail("bind");
    return *this;
}

bool Query::Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    db_->Fail("step");
}

void Query::Run() {
    while (Step()) {
    }
}

int64_t Query::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Query::Text(int column) const {
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    int len = sqlite3_column_bytes(stmt_, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(len)) : std::string();
}

bool Query::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

Db::Db(const std::string& path, bool writer) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (writer ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw DbError("cannot open database " + path + ": " + msg);
    }
    sqlite3_busy_timeout(db_, 5000);
    Exec("PRAGMA foreign_keys=ON");
    if (writer) {
        Exec("PRAGMA journal_mode=WAL");
        // Coin moves are answered only after their commit reached the disk.
        Exec("PRAGMA synchronous=FULL");
        // Savepoint journals of the group commit stay in memory.
        Exec("PRAGMA temp_store=MEMORY");
    }
}

Db::~Db() {
    for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
}

Query Db::Prepare(std::string_view sql) {
    auto it = cache_.find(std::string(sql));
    if (it == cache_.end()) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                               nullptr) != SQLITE_OK)
            Fail("prepare");
        it = cache_.emplace(std::string(sql), stmt).first;
    }
    return Query(it->second, *this);
}

void Db::Exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        throw DbError("sql failed: " + msg);
    }
}

void Db::Fail(const char* what) const { throw DbError(std::string(what) + ": " + sqlite3_errmsg(db_)); }

ReaderPool::Lease ReaderPool::Take() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto db = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(db));
        }
    }
    return Lease(*this, std::make_unique<Db>(path_, false));
}

void ReaderPool::Give(std::unique_ptr<Db> db) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(db));
}

Writer::Writer(const std::string& path) : db_(path, true), path_(path) {
    db_.Exec("PRAGMA wal_autocheckpoint=0");
    sqlite3_wal_hook(db_.Handle(), &Writer::OnWalCommit, this);
    LoadKeys();
    notifier_ = std::thread([this] { NotifyLoop(); });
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
    if (notifier_.joinable()) notifier_.join();
    try {
        db_.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (...) {
    }
}

void Writer::LoadKeys() {
    auto q = db_.Prepare("SELECT id, scope, key, created_at FROM idempotency_log");
    while (q.Step()) keys_[MapKey({q.Text(1), q.Text(2)})] = KeyRow{q.Int(0), q.Int(3)};
}

std::optional<int64_t> Writer::FindAnswered(const IdempotencyKey& key) const {
    std::lock_guard lock(keysMutex_);
    auto it = keys_.find(MapKey(key));
    if (it == keys_.end()) return std::nullopt;
    return it->second.row;
}

void Writer::ForgetKeysBefore(int64_t cutoffSec) {
    db_.Prepare("DELETE FROM idempotency_log WHERE created_at < ?1").Bind(1, cutoffSec).Run();
    std::lock_guard lock(keysMutex_);
    for (auto it = keys_.begin(); it != keys_.end();)
        it = it->second.createdAt < cutoffSec ? keys_.erase(it) : std::next(it);
}

void Writer::NotifyLoop() {
    pthread_setname_np(pthread_self(), "kelvra-notify");
    std::unique_lock lock(notifyMutex_);
    while (true) {
        notifyCv_.wait(lock, [this] { return notifyStop_ || !answered_.empty(); });
        if (answered_.empty()) return;
        Answered a = std::move(answered_.front());
        answered_.pop_front();
        lock.unlock();
        for (size_t i = 0; i < a.batch.size(); ++i) a.batch[i]->done.set_value(std::move(a.replies[i]));
        lock.lock();
    }
}

int Writer::OnWalCommit(void* self, sqlite3*, const char*, int frames) {
    static_cast<Writer*>(self)->walFrames_ = frames;
    return SQLITE_OK;
}

std::string Writer::Run(Job job, std::string errorReply, std::optional<IdempotencyKey> key, int64_t nowSec) {
    auto pending = std::make_unique<Pending>();
    pending->job = std::move(job);
    pending->errorReply = std::move(errorReply);
    pending->key = std::move(key);
    pending->nowSec = nowSec;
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

void Writer::RunBatch(std::vector<std::unique_ptr<Pending>>& batch) {
    std::vector<std::string> replies(batch.size());
    bool committed = false;
    jobs_ += static_cast<int64_t>(batch.size());
    // Keys answered in this batch, made visible to everyone once the commit has succeeded.
    std::unordered_map<std::string, KeyRow> added;
    try {
        db_.Prepare("BEGIN IMMEDIATE").Run();
        for (size_t i = 0; i < batch.size(); ++i) {
            Pending& p = *batch[i];
            std::string mapKey;
            if (p.key) {
                mapKey = MapKey(*p.key);
                std::optional<int64_t> row;
                if (auto a = added.find(mapKey); a != added.end()) {
                    row = a->second.row;
                } else if (auto k = keys_.find(mapKey); k != keys_.end()) {  // only this thread writes keys_
                    row = k->second.row;
                }
                if (row) {
                    auto q = db_.Prepare("SELECT reply FROM idempotency_log WHERE id = ?1");
                    q.Bind(1, *row);
                    if (q.Step()) {
                        replies[i] = q.Text(0);
                        continue;
                    }
                }
            }
            db_.Prepare("SAVEPOINT job").Run();
            try {
                replies[i] = p.job(db_);
                db_.Prepare("RELEASE job").Run();
            } catch (const Refusal& r) {
                db_.Prepare("ROLLBACK TO job").Run();
                db_.Prepare("RELEASE job").Run();
                replies[i] = r.reply;
            } catch (...) {
                db_.Prepare("ROLLBACK TO job").Run();
                db_.Prepare("RELEASE job").Run();
                replies[i] = p.errorReply;
                continue;  // a failure is not remembered: a retry may succeed
            }
            if (p.key) {
                db_.Prepare("INSERT INTO idempotency_log(scope, key, reply, created_at) VALUES (?1, ?2, ?3, ?4)")
                    .Bind(1, p.key->scope).Bind(2, p.key->key).Bind(3, replies[i]).Bind(4, p.nowSec).Run();
                added[mapKey] = KeyRow{db_.LastInsertId(), p.nowSec};
            }
        }
        int64_t now = 0;
        for (const auto& p : batch) now = std::max(now, p->nowSec);
        ++batches_;
        if (now > 0 && now - lastCleanupSec_ >= 600) {
            lastCleanupSec_ = now;
            // Keys older than a day are no longer needed for retries (an hour when there are very
            // many); expired sessions go too.
            ForgetKeysBefore(now - (keys_.size() > 1'000'000 ? 3600 : 86400));
            db_.Prepare("DELETE FROM sessions WHERE expires_at <= ?1").Bind(1, now).Run();
        }
        int fail = failCommitAfter_.load();
        if (fail > 0 && failCommitAfter_.fetch_sub(1) == 1) throw DbError("injected commit failure");
        db_.Prepare("COMMIT").Run();
        committed = true;
        if (!added.empty()) {
            std::lock_guard lock(keysMutex_);
            for (auto& [k, v] : added) keys_[k] = v;
        }
    } catch (...) {
        try {
            db_.Exec("ROLLBACK");
        } catch (...) {
        }
    }
    if (!committed)
        for (size_t i = 0; i < batch.size(); ++i) replies[i] = batch[i]->errorReply;
    {
        std::lock_guard lock(notifyMutex_);
        answered_.push_back(Answered{std::move(batch), std::move(replies)});
    }
    notifyCv_.notify_one();
    if (walFrames_ >= 1000) {
        walFrames_ = 0;
        try {
            db_.Exec("PRAGMA wal_checkpoint(PASSIVE)");
        } catch (...) {
        }
    }
}

}  // namespace kelvra::server
