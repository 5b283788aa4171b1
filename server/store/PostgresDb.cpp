// PostgreSQL connections over libpq: statements prepared once per connection, values sent as
// text and typed by the server from their use.
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "server/store/Database.h"

namespace kelvra::server {

namespace {

// ?N becomes $N outside quoted literals.
std::string ToDollarParameters(std::string_view sql, int* count) {
  std::string out;
  out.reserve(sql.size());
  bool quoted = false;
  *count = 0;
  for (size_t i = 0; i < sql.size(); ++i) {
    char c = sql[i];
    if (c == '\'') quoted = !quoted;
    if (!quoted && c == '?' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
      out += '$';
      int n = 0;
      while (i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
        n = n * 10 + (sql[i + 1] - '0');
        out += sql[++i];
      }
      if (n > *count) *count = n;
      continue;
    }
    out += c;
  }
  return out;
}

// Lost races that a new attempt may win: serialization failure, deadlock, lock not available.
bool IsRetryable(const PGresult* res) {
  const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  return state &&
         (!std::strcmp(state, "40001") || !std::strcmp(state, "40P01") || !std::strcmp(state, "55P03"));
}

class PostgresDb;

class PostgresStatement final : public Statement {
 public:
  PostgresStatement(PostgresDb& db, std::string name, int params)
      : db_(&db),
        name_(std::move(name)),
        values_(static_cast<size_t>(params)),
        set_(static_cast<size_t>(params)) {}
  ~PostgresStatement() override { PQclear(res_); }
  void Bind(int index, int64_t value) override { Set(index, std::to_string(value)); }
  void Bind(int index, std::string_view value) override { Set(index, std::string(value)); }
  void BindNull(int index) override {
    if (index < 1 || index > static_cast<int>(values_.size()))
      throw DbError("bind: no parameter " + std::to_string(index));
    set_[static_cast<size_t>(index - 1)] = false;
  }
  bool Step() override;
  int64_t Int(int column) const override { return std::strtoll(PQgetvalue(res_, row_, column), nullptr, 10); }
  std::string Text(int column) const override {
    return std::string(PQgetvalue(res_, row_, column), static_cast<size_t>(PQgetlength(res_, row_, column)));
  }
  bool IsNull(int column) const override { return PQgetisnull(res_, row_, column) != 0; }
  int Columns() const override { return res_ ? PQnfields(res_) : 0; }
  void Reset() override {
    PQclear(res_);
    res_ = nullptr;
    row_ = -1;
    for (size_t i = 0; i < set_.size(); ++i) set_[i] = false;
  }

 private:
  void Set(int index, std::string value) {
    if (index < 1 || index > static_cast<int>(values_.size()))
      throw DbError("bind: no parameter " + std::to_string(index));
    values_[static_cast<size_t>(index - 1)] = std::move(value);
    set_[static_cast<size_t>(index - 1)] = true;
  }
  PostgresDb* db_;
  std::string name_;
  std::vector<std::string> values_;
  std::vector<bool> set_;
  PGresult* res_ = nullptr;
  int row_ = -1;
};

// Notices and warnings of the server ("there is no transaction in progress", a deprecation)
// go to the error stream, one line each: they name faults that would otherwise pass unseen.
void LogNotice(void*, const char* message) {
  std::string line(message ? message : "");
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  std::fprintf(stderr, "kelvra-server: postgresql: %s\n", line.c_str());
}

PGconn* Connect(const std::string& url) {
  PGconn* conn = PQconnectdb(url.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    std::string msg = PQerrorMessage(conn);
    PQfinish(conn);
    throw DbError("cannot connect to " + RedactedTarget(url) + ": " + msg);
  }
  PQsetNoticeProcessor(conn, LogNotice, nullptr);
  return conn;
}

class PostgresDb final : public Db {
 public:
  explicit PostgresDb(const std::string& url) : url_(url), conn_(Connect(url)) {}
  ~PostgresDb() override {
    cache_.clear();
    PQfinish(conn_);
    if (flusher_) PQfinish(flusher_);
  }

  // The writer's commits no longer wait for the disk, so a batch holds its rows' locks only
  // while it runs, not through the flush; MakeDurable() waits for the flush on a connection of
  // its own.
  void DeferDurability() override {
    deferred_ = true;
    Exec("SET synchronous_commit = off");
  }

  void MakeDurable() override {
    if (!deferred_) return;
    uint64_t ticket;
    {
      std::lock_guard lock(requestMutex_);
      ticket = ++requested_;
    }
    std::lock_guard lock(flushMutex_);
    if (flushed_ >= ticket) return;  // a flush that began after this call covered it
    uint64_t covers;
    {
      std::lock_guard requests(requestMutex_);
      covers = requested_;
    }
    if (!flusher_) flusher_ = Connect(url_);
    if (PQstatus(flusher_) != CONNECTION_OK) PQreset(flusher_);
    // A transaction of its own that writes a commit record, committed as the database's
    // default says (synchronous): PostgreSQL flushes the log up to that record, and with it
    // every commit before it.
    PGresult* res = PQexec(flusher_, "SELECT txid_current()");
    const bool ok = PQresultStatus(res) == PGRES_TUPLES_OK;
    std::string msg = ok ? "" : PQresultErrorMessage(res);
    PQclear(res);
    if (!ok) throw DbError("cannot flush the database's log: " + msg);
    flushed_ = covers;
  }

  Query Prepare(std::string_view sql) override {
    Reconnect();
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
      int params = 0;
      std::string text = ToDollarParameters(sql, &params);
      std::string name = "k" + std::to_string(cache_.size() + 1);
      PGresult* res = PQprepare(conn_, name.c_str(), text.c_str(), 0, nullptr);
      bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
      if (!ok) Fail("prepare", res);
      PQclear(res);
      it = cache_.emplace(std::string(sql), std::make_unique<PostgresStatement>(*this, name, params)).first;
    }
    return Query(*it->second);
  }

  void Exec(const std::string& sql) override {
    // A transaction lost with its connection has nothing left to roll back.
    if (sql == "ROLLBACK" && PQstatus(conn_) != CONNECTION_OK) {
      inTransaction_ = false;
      return;
    }
    Reconnect();
    PGresult* res = PQexec(conn_, sql.c_str());
    ExecStatusType st = PQresultStatus(res);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) Fail("sql failed", res);
    PQclear(res);
    NoteTransaction();
  }
  int64_t Changes() const override { return changes_; }
  Dialect Kind() const override { return Dialect::Postgres; }

  PGconn* Conn() { return conn_; }
  void SetChanges(const PGresult* res) {
    const char* n = PQcmdTuples(const_cast<PGresult*>(res));
    changes_ = (n && *n) ? std::strtoll(n, nullptr, 10) : 0;
    NoteTransaction();
  }
  [[noreturn]] void Fail(const char* what, PGresult* res) {
    std::string msg = res ? PQresultErrorMessage(res) : PQerrorMessage(conn_);
    if (msg.empty()) msg = PQerrorMessage(conn_);
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
    bool retry = IsRetryable(res) || PQstatus(conn_) != CONNECTION_OK;
    PQclear(res);
    NoteTransaction();
    throw DbError(std::string(what) + ": " + msg, retry);
  }

 private:
  // Whether a transaction is open, as the server last said (nothing is known of a connection
  // that broke: it keeps what it was).
  void NoteTransaction() {
    switch (PQtransactionStatus(conn_)) {
      case PQTRANS_IDLE:
        inTransaction_ = false;
        break;
      case PQTRANS_UNKNOWN:
        break;
      default:
        inTransaction_ = true;
    }
  }
  // A connection the server dropped is opened again; its prepared statements are gone with it.
  // Never inside a transaction: the new connection would run the rest of it on its own, each
  // statement committed at once, while the part before the break is gone. The transaction
  // fails instead (a race lost: the writer runs its batch again), and only its ROLLBACK lets
  // the connection be opened again.
  void Reconnect() {
    if (PQstatus(conn_) == CONNECTION_OK) return;
    if (inTransaction_) throw DbError("database connection lost inside a transaction", true);
    PQreset(conn_);
    cache_.clear();
    if (PQstatus(conn_) != CONNECTION_OK)
      throw DbError(std::string("database connection lost: ") + PQerrorMessage(conn_), true);
    if (deferred_) Exec("SET synchronous_commit = off");
  }
  std::string url_;
  PGconn* conn_ = nullptr;
  bool inTransaction_ = false;
  bool deferred_ = false;  // DeferDurability()
  // MakeDurable(): its connection, and the calls asked for and covered by a flush.
  std::mutex requestMutex_, flushMutex_;
  uint64_t requested_ = 0, flushed_ = 0;
  PGconn* flusher_ = nullptr;
  int64_t changes_ = 0;
  std::unordered_map<std::string, std::unique_ptr<PostgresStatement>, TextHash, std::equal_to<>> cache_;
};

bool PostgresStatement::Step() {
  if (!res_) {
    std::vector<const char*> values(values_.size());
    for (size_t i = 0; i < values_.size(); ++i) values[i] = set_[i] ? values_[i].c_str() : nullptr;
    res_ = PQexecPrepared(db_->Conn(), name_.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                          nullptr, 0);
    ExecStatusType st = PQresultStatus(res_);
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
      PGresult* failed = res_;
      res_ = nullptr;
      db_->Fail("step", failed);
    }
    db_->SetChanges(res_);
  }
  ++row_;
  return row_ < PQntuples(res_);
}

}  // namespace

std::unique_ptr<Db> OpenPostgres(const std::string& url) { return std::make_unique<PostgresDb>(url); }

}  // namespace kelvra::server
