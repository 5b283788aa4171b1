#pragma once
#include <string>

namespace kelvra::server {

class Db;

// Brings the schema up to date (PRAGMA user_version counts the applied migrations).
void Migrate(Db& db);

// Creates the database file's folder when needed, opens it in WAL mode and migrates it.
void PrepareDatabase(const std::string& path);

}  // namespace kelvra::server
