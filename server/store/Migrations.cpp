#include "server/store/Migrations.h"

#include <algorithm>
#include <filesystem>

#include "server/store/Database.h"
#include "server/store/MigrationsSql.h"

namespace kelvra::server {

namespace {
// Any fixed number: the lock that lets one process at a time migrate a PostgreSQL database.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7305118420)";

int64_t AppliedSteps(Db& db) {
  if (db.Kind() == Dialect::Sqlite) {
    auto q = db.Prepare("PRAGMA user_version");
    return q.Step() ? q.Int(0) : 0;
  }
  auto q = db.Prepare("SELECT version FROM schema_version");
  return q.Step() ? q.Int(0) : 0;
}
}  // namespace

void Migrate(Db& db, size_t upTo) {
  bool pg = db.Kind() == Dialect::Postgres;
  const auto& all = pg ? PostgresMigrationSteps() : MigrationSteps();
  const size_t count = std::min(upTo, all.size());
  if (pg) {
    db.Exec("BEGIN");
    try {
      db.Exec(kMigrationLock);
      // Looked for first: IF NOT EXISTS would have the server send a notice at every start.
      bool exists = false;
      {
        auto q = db.Prepare("SELECT to_regclass('schema_version') IS NOT NULL");
        exists = q.Step() && q.Text(0) == "t";
      }
      if (!exists) db.Exec("CREATE TABLE schema_version (version INTEGER NOT NULL)");
      db.Exec("INSERT INTO schema_version SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM schema_version)");
      db.Exec("COMMIT");
    } catch (...) {
      db.Exec("ROLLBACK");
      throw;
    }
  }
  while (true) {
    db.Begin();
    try {
      if (pg) db.Exec(kMigrationLock);
      auto version = static_cast<size_t>(AppliedSteps(db));
      if (version >= count) {
        db.Exec("COMMIT");
        return;
      }
      db.Exec(all[version]);
      if (pg)
        db.Exec("UPDATE schema_version SET version = " + std::to_string(version + 1));
      else
        db.Exec("PRAGMA user_version=" + std::to_string(version + 1));
      db.Exec("COMMIT");
    } catch (...) {
      db.Exec("ROLLBACK");
      throw;
    }
  }
}

void PrepareDatabase(const std::string& target) {
  if (!IsPostgresTarget(target)) {
    std::filesystem::path p(target);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  }
  auto db = OpenDb(target, true);
  Migrate(*db);
}

}  // namespace kelvra::server
