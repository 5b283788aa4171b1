// SQLite connections: WAL mode, a statement cache, and the writer's durability and checkpoints.
#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "server/store/CrashCheck.h"
#include "server/store/Database.h"
#include "server/store/GatheringVfs.h"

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
    throw DbError(std::string(what) + ": " + sqlite3_errmsg(db_),
                  code == SQLITE_BUSY || code == SQLITE_LOCKED);
  }
  sqlite3_stmt* stmt_;
  sqlite3* db_;
};

class SqliteDb final : public Db {
 public:
  SqliteDb(const std::string& path, bool writer, bool gathers) : writer_(writer) {
    if (writer) {
      // The file holds password hashes: readable by the server's user only. SQLite gives its
      // -wal and -shm files the mode of the database file.
      int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (fd >= 0) ::close(fd);
    }
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    // The writer's commits go to the WAL in two writes each, not two per page (GatheringVfs).
    if (sqlite3_open_v2(path.c_str(), &db_, flags, gathers ? GatheringVfsName() : nullptr) != SQLITE_OK) {
      std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw DbError("cannot open database " + path + ": " + msg);
    }
    sqlite3_busy_timeout(db_, 5000);
    Exec("PRAGMA foreign_keys=ON");
    if (writer) {
      Exec("PRAGMA journal_mode=WAL");
      // A commit writes the WAL without waiting for the disk; MakeDurable() flushes the WAL
      // before any caller hears of it, so the writer can run the next batch meanwhile.
      // Checkpoints still flush the WAL before they copy it and the database after.
      Exec("PRAGMA synchronous=NORMAL");
      // Savepoint journals of the group commit stay in memory.
      Exec("PRAGMA temp_store=MEMORY");
      // Checkpoints run on a connection of their own (Checkpointer), so no commit waits
      // for one; AfterCommit() asks for them.
      Exec("PRAGMA wal_autocheckpoint=0");
      sqlite3_wal_hook(db_, &SqliteDb::OnWalCommit, this);
      if (const char* wal = sqlite3_filename_wal(sqlite3_db_filename(db_, "main"))) walPath_ = wal;
      checkpointer_ = std::make_unique<Checkpointer>(path);
    }
  }
  ~SqliteDb() override {
    checkpointer_.reset();
    if (walFd_ >= 0) ::close(walFd_);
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
    auto it = cache_.find(sql);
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
    if (walFrames_ < kCheckpointFrames) {
      restartAt_ = restartFrames_;  // the WAL started over
      finalPass_ = 0;
      return;
    }
    if (walFrames_ < restartAt_) return checkpointer_->Request();
    // The WAL starts over only when a write begins with all of it copied and no reader in
    // it, which a steady load rarely leaves to chance. So the checkpointer first copies
    // everything committed so far at once, then the writer copies the little committed
    // during that pass and waits for the readers still in the WAL (they take
    // microseconds), so that its next commit starts the WAL from the beginning. A reader
    // that stays (a backup) is waited for a few milliseconds only, and not again before
    // the WAL has grown as much once more.
    if (finalPass_ == 0) {
      finalPass_ = checkpointer_->RequestNow();
      return;
    }
    if (!checkpointer_->Finished(finalPass_) || !checkpointer_->Pause()) return;
    restartAt_ = walFrames_ + restartFrames_;
    finalPass_ = 0;
    sqlite3_busy_handler(db_, &SqliteDb::WaitBriefly, nullptr);
    sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
    sqlite3_busy_timeout(db_, 5000);
    checkpointer_->Resume();
  }

  void LimitWal(int64_t bytes) override {
    restartFrames_ =
        static_cast<int>(std::clamp<int64_t>(bytes / kFrameBytes, 4 * kCheckpointFrames, 1 << 24));
    restartAt_ = walFrames_ + restartFrames_;
  }

  void MakeDurable() override {
    int wal;
    {
      std::lock_guard lock(durableMutex_);
      // SQLite keeps the WAL open as long as the writer's connection, so the file opened at
      // the first flush is the one it writes until the end. Nothing here asks for the file's
      // times: after a stat the kernel gives the next write a fine-grained mtime, and every
      // flush would then write the inode as well (one more round trip to the disk).
      if (walFd_ < 0 && !walPath_.empty()) walFd_ = ::open(walPath_.c_str(), O_RDONLY | O_CLOEXEC);
      wal = walFd_;
    }
    // The writer's flushers may be here at once; each flush covers all written before it.
    if (wal >= 0) {
      if (::fdatasync(wal) != 0) throw DbError("cannot flush the write-ahead log to disk");
      return;
    }
    // No WAL to flush by itself: flush the whole file system it is on.
    int dir = ::open(
        walPath_.empty() ? "." : walPath_.substr(0, walPath_.find_last_of('/') + 1).append(".").c_str(),
        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool synced = dir >= 0 && ::syncfs(dir) == 0;
    if (dir >= 0) ::close(dir);
    if (!synced) throw DbError("cannot flush the write-ahead log to disk");
  }

 private:
  // Checkpoints in the background from this many WAL frames (pages) on, so that little is
  // left to copy when the writer starts the WAL over at the size LimitWal() sets: that costs
  // the writer three flushes (about 3 ms while every commit waits).
  static constexpr int kCheckpointFrames = 200;
  static constexpr int kFrameBytes = 4096 + 24;  // a page of the default size and its header

  // Copies the WAL back into the database on a thread and connection of its own, while the
  // writer goes on committing (a passive checkpoint takes no lock that a writer needs).
  // Passes start at most every kPassGap, so that a page rewritten by many commits is copied
  // once, and few flushes of the database file compete with the writer's flushes of the WAL.
  class Checkpointer {
   public:
    explicit Checkpointer(const std::string& path) : path_(path), thread_([this] { Loop(); }) {}
    ~Checkpointer() {
      {
        std::lock_guard lock(mutex_);
        stop_ = true;
      }
      cv_.notify_one();
      thread_.join();
    }
    void Request() {
      {
        std::lock_guard lock(mutex_);
        wanted_ = true;
      }
      cv_.notify_one();
    }
    // Asks for a pass without the pause and returns its number: when Finished(it), every
    // commit made before this call has been copied.
    uint64_t RequestNow() {
      uint64_t pass;
      {
        std::lock_guard lock(mutex_);
        wanted_ = urgent_ = true;
        pass = started_ + 1;
      }
      cv_.notify_one();
      return pass;
    }
    bool Finished(uint64_t pass) {
      std::lock_guard lock(mutex_);
      return finished_ >= pass;
    }
    // Keeps the checkpointer from starting, if it is idle now; false while it copies.
    bool Pause() {
      std::lock_guard lock(mutex_);
      if (busy_) return false;
      paused_ = true;
      return true;
    }
    void Resume() {
      {
        std::lock_guard lock(mutex_);
        paused_ = false;
      }
      cv_.notify_one();
    }

   private:
    void Loop() {
      pthread_setname_np(pthread_self(), "kelvra-ckpt");
      sqlite3* db = nullptr;
      auto nextStart = std::chrono::steady_clock::now();
      std::unique_lock lock(mutex_);
      while (true) {
        cv_.wait(lock, [this] { return stop_ || (wanted_ && !paused_); });
        if (stop_) break;
        if (!urgent_ && cv_.wait_until(lock, nextStart, [this] { return stop_ || urgent_; }) && stop_) break;
        if (paused_) continue;
        wanted_ = urgent_ = false;
        busy_ = true;
        ++started_;
        lock.unlock();
        nextStart = std::chrono::steady_clock::now() + kPassGap;
        const bool fresh = !db;
        if (!db && sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                   RecordingVfsName()) != SQLITE_OK) {
          sqlite3_close(db);
          db = nullptr;
        } else if (db && fresh) {
          // A connection learns that the database is in WAL mode only when it first
          // reads it; until then a checkpoint on it does nothing at all.
          sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
        }
        if (db) sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        // Starts writing the copied pages out now: a pass that leaves frames behind for a
        // reader does not flush the database file, and the flush that finally does
        // (perhaps the writer's, at a restart) would otherwise have all of them to write
        // while commits wait.
        if (dbFd_ < 0) dbFd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (dbFd_ >= 0) WriteBack(db ? TakeWrittenRanges(db) : std::nullopt);
        lock.lock();
        busy_ = false;
        ++finished_;
      }
      sqlite3_close(db);
      if (dbFd_ >= 0) ::close(dbFd_);
    }
    // Sends the pages this pass copied to the disk kWriteBackBytes at a time, each part
    // waited for before the next: a burst of them would hold up the writer's flushes of the
    // WAL, which wait for every write before them (p50 2.2 ms instead of 0.4 ms while one
    // passes). Without the ranges, the whole file at once.
    void WriteBack(const std::optional<ByteRanges>& ranges) {
      if (!ranges) {
        ::sync_file_range(dbFd_, 0, 0, SYNC_FILE_RANGE_WRITE);
        return;
      }
      int64_t from = 0, sent = 0;  // the part not waited for yet: where it starts, its bytes
      for (auto [at, end] : *ranges) {
        while (at < end) {
          const int64_t n = std::min(end - at, kWriteBackBytes - sent);
          ::sync_file_range(dbFd_, at, n, SYNC_FILE_RANGE_WRITE);
          if (sent == 0) from = at;
          at += n;
          sent += n;
          if (sent == kWriteBackBytes) {
            ::sync_file_range(dbFd_, from, at - from, SYNC_FILE_RANGE_WAIT_AFTER);
            sent = 0;
          }
        }
      }
    }
    static constexpr auto kPassGap = std::chrono::milliseconds(50);
    static constexpr int64_t kWriteBackBytes = 64 << 10;
    std::string path_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool wanted_ = false;
    bool urgent_ = false;  // no pause before the next pass
    bool busy_ = false;    // copying
    bool paused_ = false;  // the writer checkpoints itself
    bool stop_ = false;
    uint64_t started_ = 0, finished_ = 0;  // passes
    int dbFd_ = -1;
    std::thread thread_;
  };

  // A busy handler that polls every 20 us for up to 4 ms (SQLite's own sleeps 1 ms at least).
  static int WaitBriefly(void*, int tries) {
    if (tries >= 200) return 0;
    ::usleep(20);
    return 1;
  }
  static int OnWalCommit(void* self, sqlite3*, const char*, int frames) {
    static_cast<SqliteDb*>(self)->walFrames_ = frames;
    return SQLITE_OK;
  }
  sqlite3* db_ = nullptr;
  bool writer_;
  int walFrames_ = 0;  // frames in the WAL after the last commit
  int restartFrames_ = static_cast<int>(Writer::Options{}.walBytes / kFrameBytes);  // LimitWal()
  int restartAt_ = restartFrames_;
  uint64_t finalPass_ = 0;  // the checkpointer's pass that precedes a restart of the WAL
  std::string walPath_;
  std::mutex durableMutex_;
  int walFd_ = -1;  // the WAL, for the flushers
  std::unique_ptr<Checkpointer> checkpointer_;
  std::unordered_map<std::string, std::unique_ptr<SqliteStatement>, TextHash, std::equal_to<>> cache_;
};

// The gathering VFS depends on the order in which this SQLite writes a WAL, which is no
// interface: it is checked once per process, beside the database, before a writer uses it.
bool GatheringVfsPassesCheck(const std::string& path) {
  static std::once_flag checked;
  static bool passed = false;
  std::call_once(checked, [&] {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    auto lost = LostCommit(GatheringVfsName(), folder.empty() ? "." : folder.string(), 4);
    passed = !lost;
    if (lost)
      std::fprintf(stderr,
                   "kelvra-server: warning: the gathering VFS failed its check on SQLite %s (%s); the writer "
                   "uses SQLite's own VFS\n",
                   sqlite3_libversion(), lost->c_str());
  });
  return passed;
}

}  // namespace

std::unique_ptr<Db> OpenSqlite(const std::string& path, bool writer, SqliteVfs vfs) {
  // Before SQLite starts: no memory statistics, which would take one process-wide lock on
  // every allocation of every connection and serialise the readers of all threads.
  static std::once_flag configured;
  std::call_once(configured, [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    sqlite3_initialize();
  });
  const bool gathers = writer && vfs == SqliteVfs::Gathering && GatheringVfsPassesCheck(path);
  return std::make_unique<SqliteDb>(path, writer, gathers);
}

}  // namespace kelvra::server
