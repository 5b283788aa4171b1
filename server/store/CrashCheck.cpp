#include "server/store/CrashCheck.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <system_error>

namespace kelvra::server {

namespace {

namespace fs = std::filesystem;

struct Closer {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

Connection Open(const fs::path& path, const char* vfs, int flags) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, flags, vfs) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 2000);
  return Connection(db);
}

bool Exec(sqlite3* db, const std::string& sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
  *error = sql + ": " + (message ? message : sqlite3_errmsg(db));
  sqlite3_free(message);
  return false;
}

// The first column of the first row, as text ("" without one).
std::string Text(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW &&
      sqlite3_column_text(stmt, 0))
    out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  return out;
}

// One commit of the check: its statements, and the state of the tables after it.
std::string CommitSql(int i) {
  const std::string n = std::to_string(i);
  const std::string rows = " WITH RECURSIVE k(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM k WHERE x < ";
  switch (i % 4) {
    case 0:  // one page
      return "INSERT INTO marks(n) VALUES (" + n + ")";
    case 1:  // pages spilled to the WAL before the commit, then written again
      return "INSERT INTO pages(v)" + rows + "120) SELECT randomblob(1500) FROM k;" +
             "UPDATE pages SET v = randomblob(1400) WHERE id > (SELECT max(id) - 120 FROM pages) AND id % 3 "
             "= " +
             std::to_string(i % 3) + "; INSERT INTO marks(n) VALUES (" + n + ")";
    case 2:  // more than a megabyte, with a savepoint rolled back in it
      return "INSERT INTO pages(v)" + rows + "800) SELECT randomblob(1500) FROM k;" +
             "SAVEPOINT s; UPDATE pages SET v = zeroblob(10) WHERE id % 5 = 0;" + "INSERT INTO pages(v)" +
             rows + "50) SELECT randomblob(1500) FROM k; ROLLBACK TO s; RELEASE s;" +
             "DELETE FROM pages WHERE id % 7 = 0; INSERT INTO marks(n) VALUES (" + n + ")";
    default:  // old pages rewritten, the early ones of the transaction again at its end; most rows
              // go, so that the free pages are used again and the files stay small
      return "UPDATE pages SET v = randomblob(1500) WHERE id % 11 = " + std::to_string(i % 11) +
             "; INSERT INTO marks(n) VALUES (" + n + ");" +
             "UPDATE pages SET v = randomblob(1450) WHERE id % 11 = " + std::to_string(i % 11) +
             "; DELETE FROM pages WHERE id < (SELECT max(id) - 100 FROM pages)";
  }
}

constexpr const char* kState =
    "SELECT (SELECT max(n) FROM marks) || ' ' || count(*) || ' ' || total(length(v)) FROM pages";

}  // namespace

std::optional<std::string> LostCommit(const char* vfs, const std::string& folder, int commits) {
  std::error_code ec;
  std::string pattern = (fs::path(folder.empty() ? "." : folder) / ".kelvra-crash-check-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return "cannot make a folder for the check in " + folder;
  const fs::path dir = pattern;
  struct Remove {
    fs::path dir;
    ~Remove() {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
    }
  } remove{dir};

  const fs::path live = dir / "live.db", copy = dir / "copy.db";
  Connection writer = Open(live, vfs, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!writer) return std::string("cannot open a database on the VFS ") + (vfs ? vfs : "(default)");
  std::string error;
  // As the server's writer runs, with a page cache small enough that transactions spill.
  if (!Exec(writer.get(),
            "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY;"
            "PRAGMA wal_autocheckpoint=0; PRAGMA cache_size=32;"
            "CREATE TABLE pages(id INTEGER PRIMARY KEY, v BLOB); CREATE TABLE marks(n INTEGER)",
            &error))
    return error;
  for (int i = 1; i <= commits; ++i) {
    if (!Exec(writer.get(), "BEGIN IMMEDIATE;" + CommitSql(i) + "; COMMIT", &error)) return error;
    // What a crash leaves: the files as the kernel has them, the WAL index rebuilt on open.
    // Nothing touches the writer's files in between (a read of its own would write out what
    // a VFS still holds).
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(copy.string() + suffix, ec);
    fs::copy_file(live, copy, ec);
    if (!ec) fs::copy_file(live.string() + "-wal", copy.string() + "-wal", ec);
    if (ec) return "cannot copy the database: " + ec.message();
    Connection reopened = Open(copy, nullptr, SQLITE_OPEN_READWRITE);
    if (!reopened) return std::string("cannot open the copy");
    // Its close leaves the copy as it is, without a checkpoint and its flushes.
    sqlite3_db_config(reopened.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    const std::string found = Text(reopened.get(), kState);
    const std::string expected = Text(writer.get(), kState);
    if (found != expected)
      return "commit " + std::to_string(i) + " of " + std::to_string(commits) + " lost: the copy holds \"" +
             found + "\", the writer \"" + expected + "\"";
    if (i == commits && Text(reopened.get(), "PRAGMA integrity_check") != "ok")
      return std::string("the copy fails its integrity check");
    // The WAL starts over now and then, as the server's does.
    if (i % 4 == 0 && i < commits && !Exec(writer.get(), "PRAGMA wal_checkpoint(TRUNCATE)", &error))
      return error;
  }
  return std::nullopt;
}

}  // namespace kelvra::server
