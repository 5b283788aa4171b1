#include "server/service/Services.h"

#include "server/core/Text.h"
#include "server/store/Migrations.h"
#include "server/store/Store.h"

namespace kelvra::server {

Services::Services(const std::string& dbPath, GameConfig config, std::shared_ptr<const Clock> clock,
                   Settings settings)
    : config_(std::move(config)),
      clock_(std::move(clock)),
      settings_(settings),
      passwords_(settings.hashStrength, settings.parallelHashes),
      authLimiter_(settings.authAttemptsPerMinute) {
    PrepareDatabase(dbPath);
    writer_ = std::make_unique<Writer>(dbPath);
    readers_ = std::make_unique<ReaderPool>(dbPath);
    int64_t now = clock_->NowSec();
    writer_->Run([now](Db& db) { store::DeleteExpiredSessions(db, now); return std::string(); }, "");
}

Services::~Services() { writer_->Stop(); }

std::optional<std::string> Services::ResolveSession(const std::string& token) {
    if (token.size() != 64) return std::nullopt;
    auto db = readers_->Take();
    auto q = db->Prepare(
        "SELECT s.username, s.expires_at, u.banned FROM sessions s JOIN users u ON u.username = s.username "
        "WHERE s.token_hash = ?1");
    q.Bind(1, HashToken(token));
    if (!q.Step()) return std::nullopt;
    if (q.Int(1) <= clock_->NowSec() || q.Int(2) != 0) return std::nullopt;
    return q.Text(0);
}

std::optional<Writer::IdempotencyKey> Services::KeyFor(const char* endpoint, const Caller& caller) const {
    if (caller.idempotencyKey.empty()) return std::nullopt;
    // Keys are scoped to the endpoint and the caller, so one client cannot replay another's reply.
    std::string who = caller.user ? "user:" + ToLowerAscii(*caller.user) : "addr:" + caller.address;
    return Writer::IdempotencyKey{std::string(endpoint) + " " + who, caller.idempotencyKey};
}

std::optional<std::string> Services::StoredReply(const std::optional<Writer::IdempotencyKey>& key) {
    if (!key) return std::nullopt;
    auto row = writer_->FindAnswered(*key);
    if (!row) return std::nullopt;
    auto db = readers_->Take();
    auto q = db->Prepare("SELECT reply FROM idempotency_log WHERE id = ?1");
    q.Bind(1, *row);
    if (!q.Step()) return std::nullopt;
    return q.Text(0);
}

bool Services::IsCaller(const Caller& caller, const std::string& name) const {
    return caller.user && IEquals(*caller.user, name);
}

}  // namespace kelvra::server
