// The player row (BasicQuery.php): the four statements of the game, read and bound, never run as text.
#include "server/core/TimeText.h"
#include "server/service/Services.h"
#include "server/service/StatementReader.h"
#include "server/service/Validation.h"
#include "server/store/Store.h"

namespace kelvra::server {

std::string Services::PlayerQuery(const std::string& sqlCommand, const Caller& caller) {
  const std::string error = "error";
  if (sqlCommand.size() > 2048) return error;
  auto st = ReadPlayerStatement(sqlCommand);
  if (!st || !IsCaller(caller, st->username)) return error;
  const std::string user = *caller.user;

  switch (st->kind) {
    case PlayerStatement::Kind::ReadRow: {
      auto db = readers_->Take();
      auto row = store::ReadPlayerRow(*db, user);
      if (!row) return "";
      return row->username + "\n" + std::to_string(row->coin) + "\n" + row->progress + "\n" + row->boost +
             "\n" + std::to_string(row->lifes) + "\n" + row->lastChangedLife + "\n" + row->unlimitedTime;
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
