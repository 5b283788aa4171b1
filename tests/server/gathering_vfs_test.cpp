// The writer's VFS, which writes each commit's WAL frames in two writes: other connections must see
// every commit as soon as it returns, and transactions larger than its buffer must commit and
// roll back as on the default VFS.
#include <gmock/gmock.h>
#include <sqlite3.h>

#include <string>

#include "server/store/GatheringVfs.h"
#include "tests/server/ServerFixture.h"

namespace kelvra::server::testing {
namespace {

class Connection {
public:
    Connection(const std::string& path, const char* vfs) {
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs), SQLITE_OK);
        sqlite3_busy_timeout(db_, 5000);
    }
    ~Connection() { sqlite3_close(db_); }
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
        for (int k = 0; k < n; ++k) writer_.Exec("INSERT INTO t(v) VALUES (zeroblob(" + std::to_string(size) + "))");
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
    writer_.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                 "INSERT INTO t(v) SELECT randomblob(1500) FROM n");
    EXPECT_EQ(writer_.Text("SELECT count(*) FROM t WHERE length(v) = 1500"), "3000");
    writer_.Exec("COMMIT");
    writer_.Exec("BEGIN");
    writer_.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                 "INSERT INTO t(v) SELECT randomblob(1500) FROM n");
    writer_.Exec("UPDATE t SET v = zeroblob(10) WHERE id <= 1000");
    writer_.Exec("ROLLBACK");
    Connection reader(path_, nullptr);
    EXPECT_EQ(reader.Text("SELECT count(*) || ' ' || sum(length(v) = 1500) FROM t"), "3000 3000");
    EXPECT_EQ(reader.Text("PRAGMA integrity_check"), "ok");
}

}  // namespace
}  // namespace kelvra::server::testing
