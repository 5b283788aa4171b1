// The writer's VFS, which writes each commit's WAL frames in two writes: other connections must see
// every commit as soon as it returns, a crash right after a commit must leave it in the files,
// and transactions larger than its buffer must commit and roll back as on the default VFS. The
// checkpointer's VFS must report every byte a checkpoint wrote to the database file, or those
// pages would wait for a later flush.
#include <gmock/gmock.h>
#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "server/store/CrashCheck.h"
#include "server/store/GatheringVfs.h"
#include "tests/server/ServerFixture.h"

namespace kelvra::server::testing {
namespace {

class Connection {
 public:
  Connection(const std::string& path, const char* vfs) {
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs),
              SQLITE_OK);
    sqlite3_busy_timeout(db_, 5000);
  }
  ~Connection() { sqlite3_close(db_); }
  sqlite3* Handle() { return db_; }
  void Exec(const std::string& sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    ASSERT_EQ(rc, SQLITE_OK) << sql << ": " << (err ? err : "");
  }
  std::string Text(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    std::string out;
    if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
      out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

class GatheringVfsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TestStore::OnPostgres()) GTEST_SKIP() << "a SQLite VFS";
    writer_.Exec("PRAGMA journal_mode=WAL");
    writer_.Exec("PRAGMA synchronous=NORMAL");
    writer_.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB)");
  }
  TempDir dir_;
  std::string path_ = dir_.Path("g.db");
  Connection writer_{path_, GatheringVfsName()};
};

TEST_F(GatheringVfsTest, EveryCommitIsReadByAnotherConnectionAsSoonAsItReturns) {
  Connection reader(path_, nullptr);
  int64_t rows = 0, bytes = 0;
  // Commits of one to many pages, with a restart of the WAL in between: the reader's view
  // after each must be the whole commit.
  for (int i = 1; i <= 300; ++i) {
    int n = 1 + i % 7, size = (i * 523) % 9000;
    writer_.Exec("BEGIN");
    for (int k = 0; k < n; ++k)
      writer_.Exec("INSERT INTO t(v) VALUES (zeroblob(" + std::to_string(size) + "))");
    writer_.Exec("COMMIT");
    rows += n;
    bytes += int64_t(n) * size;
    ASSERT_EQ(reader.Text("SELECT count(*) || ' ' || total(length(v)) FROM t"),
              std::to_string(rows) + " " + std::to_string(bytes) + ".0")
        << "after commit " << i;
    if (i == 150) writer_.Exec("PRAGMA wal_checkpoint(RESTART)");
  }
  EXPECT_EQ(Connection(path_, nullptr).Text("PRAGMA integrity_check"), "ok");
}

TEST_F(GatheringVfsTest, TransactionsLargerThanTheBufferSpillCommitAndRollBack) {
  // A page cache of a few pages: the transaction's pages go to the WAL long before it commits,
  // and are read back from it.
  writer_.Exec("PRAGMA cache_size=8");
  writer_.Exec("BEGIN");
  writer_.Exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
      "INSERT INTO t(v) SELECT randomblob(1500) FROM n");
  EXPECT_EQ(writer_.Text("SELECT count(*) FROM t WHERE length(v) = 1500"), "3000");
  writer_.Exec("COMMIT");
  writer_.Exec("BEGIN");
  writer_.Exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
      "INSERT INTO t(v) SELECT randomblob(1500) FROM n");
  writer_.Exec("UPDATE t SET v = zeroblob(10) WHERE id <= 1000");
  writer_.Exec("ROLLBACK");
  Connection reader(path_, nullptr);
  EXPECT_EQ(reader.Text("SELECT count(*) || ' ' || sum(length(v) = 1500) FROM t"), "3000 3000");
  EXPECT_EQ(reader.Text("PRAGMA integrity_check"), "ok");
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(GatheringVfsTest, TheCheckpointersVfsReportsEveryRangeACheckpointWrote) {
  writer_.Exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
      "INSERT INTO t(v) SELECT randomblob(700) FROM n");
  writer_.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
  const std::string before = FileBytes(path_);
  // Scattered pages rewritten, and new ones at the end of the file.
  writer_.Exec("UPDATE t SET v = randomblob(700) WHERE id % 37 = 0");
  writer_.Exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
      "INSERT INTO t(v) SELECT randomblob(700) FROM n");
  Connection checkpointer(path_, RecordingVfsName());
  EXPECT_EQ(checkpointer.Text("PRAGMA journal_mode"), "wal");
  int log = 0, copied = 0;
  ASSERT_EQ(
      sqlite3_wal_checkpoint_v2(checkpointer.Handle(), "main", SQLITE_CHECKPOINT_PASSIVE, &log, &copied),
      SQLITE_OK);
  ASSERT_GT(copied, 0);
  ASSERT_EQ(copied, log);
  const std::string after = FileBytes(path_);
  ASSERT_GT(after.size(), before.size());

  auto ranges = TakeWrittenRanges(checkpointer.Handle());
  ASSERT_TRUE(ranges.has_value());
  ASSERT_FALSE(ranges->empty());
  for (size_t i = 1; i < ranges->size(); ++i) EXPECT_LT((*ranges)[i - 1].second, (*ranges)[i].first) << i;
  int64_t changed = 0;
  size_t r = 0;
  for (size_t at = 0; at < after.size(); ++at) {
    if (at < before.size() && before[at] == after[at]) continue;
    ++changed;
    while (r < ranges->size() && (*ranges)[r].second <= static_cast<int64_t>(at)) ++r;
    ASSERT_TRUE(r < ranges->size() && (*ranges)[r].first <= static_cast<int64_t>(at))
        << "byte " << at << " not reported";
  }
  EXPECT_GT(changed, 0);
  // Taken once; connections on other VFSes have no ranges.
  auto again = TakeWrittenRanges(checkpointer.Handle());
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(again->empty());
  EXPECT_FALSE(TakeWrittenRanges(writer_.Handle()).has_value());
}

TEST(GatheringVfsCrashTest, EveryCommitIsInTheFilesACrashLeavesRightAfterIt) {
  if (TestStore::OnPostgres()) GTEST_SKIP() << "a SQLite VFS";
  TempDir dir;
  for (const char* vfs : {GatheringVfsName(), static_cast<const char*>(nullptr)}) {
    auto lost = LostCommit(vfs, dir.Path(""));
    EXPECT_FALSE(lost.has_value()) << (vfs ? vfs : "SQLite's own VFS") << ": " << lost.value_or("");
  }
}

// A VFS over the default one that keeps a commit's frame header written alone (as SQLite
// rewrites headers after a transaction wrote a page twice) until the file's next use, as the
// gathering VFS once did, waiting for a page that never came.
namespace holding {
sqlite3_vfs* base = nullptr;
sqlite3_vfs vfs;
struct File {
  sqlite3_file self;
  sqlite3_file* real;
  bool wal;
  bool held;
  sqlite3_int64 heldAt;
  unsigned char header[24];
};
sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
int Release(sqlite3_file* file) {
  auto* f = reinterpret_cast<File*>(file);
  if (!f->held) return SQLITE_OK;
  f->held = false;
  return f->real->pMethods->xWrite(f->real, f->header, 24, f->heldAt);
}
int Close(sqlite3_file* f) {
  Release(f);
  return Real(f)->pMethods->xClose(Real(f));
}
int Read(sqlite3_file* f, void* out, int n, sqlite3_int64 at) {
  if (int rc = Release(f); rc != SQLITE_OK) return rc;
  return Real(f)->pMethods->xRead(Real(f), out, n, at);
}
int Write(sqlite3_file* file, const void* data, int n, sqlite3_int64 at) {
  auto* f = reinterpret_cast<File*>(file);
  if (int rc = Release(file); rc != SQLITE_OK) return rc;
  auto* h = static_cast<const unsigned char*>(data);
  if (f->wal && n == 24 && (h[4] | h[5] | h[6] | h[7]) != 0) {
    std::memcpy(f->header, data, 24);
    f->heldAt = at;
    f->held = true;
    return SQLITE_OK;
  }
  return Real(file)->pMethods->xWrite(Real(file), data, n, at);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  if (int rc = Release(f); rc != SQLITE_OK) return rc;
  return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
  if (int rc = Release(f); rc != SQLITE_OK) return rc;
  return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
  if (int rc = Release(f); rc != SQLITE_OK) return rc;
  return Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); }
int Unlock(sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); }
int Reserved(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int Control(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int Sector(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int Device(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int r, int s, int e, void volatile** out) {
  return Real(f)->pMethods->xShmMap(Real(f), r, s, e, out);
}
int ShmLock(sqlite3_file* f, int o, int n, int fl) { return Real(f)->pMethods->xShmLock(Real(f), o, n, fl); }
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int d) { return Real(f)->pMethods->xShmUnmap(Real(f), d); }
const sqlite3_io_methods methods = {2,       Close,      Read,     Write,   Truncate, Sync,   FileSize,
                                    Lock,    Unlock,     Reserved, Control, Sector,   Device, ShmMap,
                                    ShmLock, ShmBarrier, ShmUnmap, nullptr, nullptr};
int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* f = reinterpret_cast<File*>(file);
  f->real = reinterpret_cast<sqlite3_file*>(f + 1);
  f->wal = (flags & SQLITE_OPEN_WAL) != 0;
  f->held = false;
  int rc = base->xOpen(base, name, f->real, flags, outFlags);
  file->pMethods = f->real->pMethods ? &methods : nullptr;
  return rc;
}
const char* Name() {
  static const char* name = [] {
    base = sqlite3_vfs_find(nullptr);
    vfs = *base;
    vfs.zName = "test-holding-commit-header";
    vfs.szOsFile = static_cast<int>((sizeof(File) + 7) / 8 * 8) + base->szOsFile;
    vfs.xOpen = Open;
    vfs.pNext = nullptr;
    sqlite3_vfs_register(&vfs, 0);
    return vfs.zName;
  }();
  return name;
}
}  // namespace holding

TEST(GatheringVfsCrashTest, TheCheckFindsTheCommitOfAHeaderHeldBack) {
  if (TestStore::OnPostgres()) GTEST_SKIP() << "a SQLite VFS";
  TempDir dir;
  auto lost = LostCommit(holding::Name(), dir.Path(""));
  ASSERT_TRUE(lost.has_value());
  EXPECT_THAT(*lost, ::testing::HasSubstr("lost")) << *lost;
}

}  // namespace
}  // namespace kelvra::server::testing
