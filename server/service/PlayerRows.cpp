// The player row (BasicQuery.php): the four statements of the game, read and bound, never run as text.
#include "server/core/Text.h"
#include "server/core/TimeText.h"
#include "server/service/Services.h"
#include "server/service/StatementReader.h"
#include "server/service/Validation.h"
#include "server/store/Store.h"

namespace kelvra::server {

namespace {

std::string RowText(const store::PlayerRow& row) {
  return row.username + "\n" + std::to_string(row.coin) + "\n" + row.progress + "\n" + row.boost + "\n" +
         std::to_string(row.lifes) + "\n" + row.lastChangedLife + "\n" + row.unlimitedTime;
}

}  // namespace

// The caller's session is resolved here rather than before the request (a row read checks it
// and reads the row in one statement: one round trip to PostgreSQL, not two).
std::string Services::PlayerQuery(const std::string& sqlCommand, const Caller& request) {
  const std::string error = "error";
  if (sqlCommand.size() > 2048) return error;
  auto st = ReadPlayerStatement(sqlCommand);
  if (!st) return error;
  if (st->kind == PlayerStatement::Kind::ReadRow && !request.user) {
    if (request.sessionToken.size() != 64) return error;
    std::optional<store::SessionRow> session;
    {
      auto db = readers_->Take();
      session = store::ReadSessionPlayerRow(*db, HashToken(request.sessionToken));
    }
    if (!session || session->expiresAt <= clock_->NowSec() || session->banned ||
        !IEquals(session->username, st->username))
      return error;
    return session->row ? RowText(*session->row) : "";
  }
  Caller caller = request;
  if (!caller.user && !caller.sessionToken.empty()) caller.user = ResolveSession(caller.sessionToken);
  if (!IsCaller(caller, st->username)) return error;
  const std::string user = *caller.user;

  switch (st->kind) {
    case PlayerStatement::Kind::ReadRow: {
      auto db = readers_->Take();
      auto row = store::ReadPlayerRow(*db, user);
      return row ? RowText(*row) : "";
    }
    case PlayerStatement::Kind::StoreBoost:
      if (!IsBoostListText(st->text)) return error;
      return PlayerWrite(
          "playerRow", caller, sqlCommand,
          [user, text = st->text](Db& db) {
            return store::UpdateBoost(db, user, text) ? std::string("true") : std::string();
          },
          error, error);
    case PlayerStatement::Kind::StoreLives:
      if (st->number < 0 || st->number > 5 || !IsTimeNotAhead(st->text, clock_->NowSec())) return error;
      return PlayerWrite(
          "playerRow", caller, sqlCommand,
          [user, n = st->number, text = st->text](Db& db) {
            return store::UpdateLives(db, user, n, text) ? std::string("true") : std::string();
          },
          error, error);
    case PlayerStatement::Kind::StoreUnlimited:
      if (!IsGrantText(st->text)) return error;
      return PlayerWrite(
          "playerRow", caller, sqlCommand,
          [user, text = st->text, now = clock_->NowSec(), largest = config_.largestGrantMinutes](Db& db) {
            auto row = store::ReadPlayerRow(db, user);
            if (!row) return std::string();
            if (!IsPlausibleGrant(text, row->unlimitedTime, now, largest)) return std::string("error");
            return store::UpdateUnlimitedTime(db, user, text) ? std::string("true") : std::string();
          },
          error, error);
  }
  return error;
}

}  // namespace kelvra::server
