#pragma once
#include <string>

namespace kelvra::server {

class Db;

// Brings the schema up to date. SQLite counts the applied steps in PRAGMA user_version,
// PostgreSQL in the table schema_version; several processes may start at once.
void Migrate(Db& db);

// For a file: creates its folder when needed and opens it in WAL mode. Then migrates.
void PrepareDatabase(const std::string& target);

}  // namespace kelvra::server
