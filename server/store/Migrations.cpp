#include "server/store/Migrations.h"

#include <filesystem>

#include "server/store/Database.h"
#include "server/store/MigrationsSql.h"

namespace kelvra::server {

void Migrate(Db& db) {
    int64_t version = 0;
    {
        auto q = db.Prepare("PRAGMA user_version");
        if (q.Step()) version = q.Int(0);
    }
    const auto& steps = MigrationSteps();
    for (size_t i = static_cast<size_t>(version); i < steps.size(); ++i) {
        db.Exec("BEGIN IMMEDIATE");
        try {
            db.Exec(steps[i]);
            db.Exec("PRAGMA user_version=" + std::to_string(i + 1));
            db.Exec("COMMIT");
        } catch (...) {
            db.Exec("ROLLBACK");
            throw;
        }
    }
}

void PrepareDatabase(const std::string& path) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    Db db(path, true);
    Migrate(db);
}

}  // namespace kelvra::server
