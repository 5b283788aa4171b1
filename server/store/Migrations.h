#pragma once
#include <cstdint>
#include <string>

namespace kelvra::server {

class Db;

// Brings the schema up to date. SQLite counts the applied steps in PRAGMA user_version,
// PostgreSQL in the table schema_version; several processes may start at once.
// `steps` stops at that many applied steps (for upgrade tests).
void Migrate(Db& db, size_t steps = SIZE_MAX);

// For a file: creates its folder when needed and opens it in WAL mode. Then migrates.
void PrepareDatabase(const std::string& target);

}  // namespace kelvra::server
