// SQLite connections: WAL mode, a statement cache, and the writer's checkpoints.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <unordered_map>

#include "server/store/Database.h"

namespace kelvra::server {

namespace {

class SqliteDb;

class SqliteStatement final : public Statement {
public:
    SqliteStatement(sqlite3_stmt* stmt, sqlite3* db) : stmt_(stmt), db_(db) {}
    ~SqliteStatement() override { sqlite3_finalize(stmt_); }
    void Bind(int index, int64_t value) override { Check(sqlite3_bind_int64(stmt_, index, value)); }
    void Bind(int index, std::string_view value) override {
        Check(sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
    }
    void BindNull(int index) override { Check(sqlite3_bind_null(stmt_, index)); }
    bool Step() override {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        Fail("step");
    }
    int64_t Int(int column) const override { return sqlite3_column_int64(stmt_, column); }
    std::string Text(int column) const override {
        const unsigned char* text = sqlite3_column_text(stmt_, column);
        int len = sqlite3_column_bytes(stmt_, column);
        return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(len)) : std::string();
    }
    bool IsNull(int column) const override { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    int Columns() const override { return sqlite3_column_count(stmt_); }
    void Reset() override {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

private:
    void Check(int rc) const {
        if (rc != SQLITE_OK) Fail("bind");
    }
    [[noreturn]] void Fail(const char* what) const {
        int code = sqlite3_extended_errcode(db_) & 0xff;
        throw DbError(std::string(what) + ": " + sqlite3_errmsg(db_), code == SQLITE_BUSY || code == SQLITE_LOCKED);
    }
    sqlite3_stmt* stmt_;
    sqlite3* db_;
};

class SqliteDb final : public Db {
public:
    SqliteDb(const std::string& path, bool writer) : writer_(writer) {
        if (writer) {
            // The file holds password hashes: readable by the server's user only. SQLite gives its
            // -wal and -shm files the mode of the database file.
            int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd >= 0) ::close(fd);
        }
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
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
            // The writer checkpoints itself between batches (AfterCommit), so the WAL is reset
            // instead of growing and no commit pays for a checkpoint.
            Exec("PRAGMA wal_autocheckpoint=0");
            sqlite3_wal_hook(db_, &SqliteDb::OnWalCommit, this);
        }
    }
    ~SqliteDb() override {
        cache_.clear();
        if (writer_) {
            try {
                Exec("PRAGMA wal_checkpoint(TRUNCATE)");
            } catch (...) {
            }
        }
        sqlite3_close(db_);
    }

    Query Prepare(std::string_view sql) override {
        auto it = cache_.find(std::string(sql));
        if (it == cache_.end()) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                                   nullptr) != SQLITE_OK)
                throw DbError(std::string("prepare: ") + sqlite3_errmsg(db_));
            it = cache_.emplace(std::string(sql), std::make_unique<SqliteStatement>(stmt, db_)).first;
        }
        return Query(*it->second);
    }

    void Exec(const std::string& sql) override {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "unknown error";
            sqlite3_free(err);
            int code = sqlite3_extended_errcode(db_) & 0xff;
            throw DbError("sql failed: " + msg, code == SQLITE_BUSY || code == SQLITE_LOCKED);
        }
    }
    int64_t Changes() const override { return sqlite3_changes64(db_); }
    Dialect Kind() const override { return Dialect::Sqlite; }

    void AfterCommit() override {
        if (walFrames_ < 1000) return;
        walFrames_ = 0;
        try {
            Exec("PRAGMA wal_checkpoint(PASSIVE)");
        } catch (...) {
        }
    }

private:
    static int OnWalCommit(void* self, sqlite3*, const char*, int frames) {
        static_cast<SqliteDb*>(self)->walFrames_ = frames;
        return SQLITE_OK;
    }
    sqlite3* db_ = nullptr;
    bool writer_;
    int walFrames_ = 0;  // frames in the WAL after the last commit
    std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> cache_;
};

}  // namespace

std::unique_ptr<Db> OpenSqlite(const std::string& path, bool writer) {
    return std::make_unique<SqliteDb>(path, writer);
}

}  // namespace kelvra::server
