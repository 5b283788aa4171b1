// Coin transactions (Transaction.php). Every move is one database transaction with its ledger line.
#include "server/core/Text.h"
#include "server/service/Services.h"
#include "server/service/StoreReceipts.h"
#include "server/service/Validation.h"
#include "server/store/Store.h"

namespace kelvra::server {

namespace {
constexpr const char* kTooFast = "false|Too many requests, please slow down.";
constexpr std::string_view kEntryFeePrefix = "Tournament_";

std::string BalanceReply(bool ok, const std::string& message, int64_t balance) {
  return std::string(ok ? "true|" : "false|") + message + "|" + std::to_string(balance);
}

// Why an entry fee for the tournament would buy nothing now, or nothing when it buys an entry.
std::optional<std::string> EntryFeeProblem(Db& db, const std::string& user, const std::string& tourId,
                                           int64_t now) {
  auto t = store::FindTournament(db, tourId);
  if (!t) return "Tournament not found";
  if (!t->available) return "Tournament is not available";
  if (now <= t->startAt) return "Tournament has not started yet";
  if (now >= t->endAt) return "Tournament has ended";
  if (store::EntryLevel(db, tourId, user)) return "You have already entered this tournament";
  // A fee paid but not yet used for the entry (a double tap, a retry without a key).
  if (t->cost > 0 && store::LargestEntryFee(db, user, tourId).value_or(-1) >= t->cost)
    return "Entry fee already paid";
  return std::nullopt;
}
}  // namespace

std::string Services::UseCoin(const std::string& field, const Caller& caller) {
  auto parts = SplitN(field, ',', 3);
  if (parts.size() != 3) return "false|Malformed transaction";
  if (!IsCaller(caller, parts[0])) return "false|Please sign in first.";
  auto amount = ParseInt(parts[1], 1, store::kMaxBalance);
  if (!amount) return "false|Invalid amount";
  if (!IsSpendDescription(parts[2])) return "false|Invalid description";
  std::string user = *caller.user, description = parts[2], key = caller.idempotencyKey;
  int64_t now = clock_->NowSec();
  std::string reply = PlayerWrite(
      "UseCoin", caller, field,
      [=](Db& db) {
        if (description.rfind(kEntryFeePrefix, 0) == 0) {
          std::string tourId = description.substr(kEntryFeePrefix.size());
          if (auto problem = EntryFeeProblem(db, user, tourId, now))
            return BalanceReply(false, *problem, store::CoinBalance(db, user).value_or(0));
        }
        if (auto balance = store::MoveCoins(db, user, -*amount, description, now, key))
          return BalanceReply(true, "Transaction successful", *balance);
        auto balance = store::CoinBalance(db, user);
        if (!balance) return std::string("false|Player not found");
        return BalanceReply(false, "Not enough coins!", *balance);
      },
      "false|Transaction failed, please try again.", kTooFast);
  const char* result = reply.rfind("true|", 0) == 0                             ? "ok"
                       : reply == kTooFast                                      ? "limited"
                       : reply == "false|Transaction failed, please try again." ? "failed"
                                                                                : "refused";
  metrics_.Counter("kelvra_spends_total", {{"result", result}}, "Coin spends, by outcome").Add();
  return reply;
}

std::string Services::StoreCredit(const std::string& field, const Caller& caller) {
  auto parts = SplitN(field, ',', 3);
  if (parts.size() != 3) return "false|Malformed transaction";
  if (!IsCaller(caller, parts[0])) return "false|Please sign in first.";
  std::string user = *caller.user, product = parts[2], key = caller.idempotencyKey;
  auto it = config_.coinsByProduct.find(product);
  int64_t now = clock_->NowSec();
  if (it == config_.coinsByProduct.end()) {
    auto db = readers_->Take();
    return BalanceReply(false, "Unknown product!", store::CoinBalance(*db, user).value_or(0));
  }
  auto purchase =
      StoreReceipts::VerifiedPurchase(settings_.storeReceiptKey, caller.storeReceipt, product, user);
  if (!purchase) {
    auto db = readers_->Take();
    return BalanceReply(false, "Purchase not verified!", store::CoinBalance(*db, user).value_or(0));
  }
  // The configured amount is credited, whatever amount the request names.
  int64_t coins = it->second;
  return PlayerWrite(
      "GooglePlay", caller, field,
      [=](Db& db) {
        // A purchase credited before is answered with the balance as it is now.
        if (!StoreReceipts::RecordPurchase(db, *purchase, user, product, now))
          return BalanceReply(true, "Purchase already credited", store::CoinBalance(db, user).value_or(0));
        if (auto balance = store::MoveCoins(db, user, coins, "GooglePlay_" + product, now, key))
          return BalanceReply(true, "Coins added", *balance);
        // Refused: the purchase record is undone with it, so a later resend can still credit it.
        auto balance = store::CoinBalance(db, user);
        if (!balance) throw Refusal{"false|Player not found"};
        throw Refusal{BalanceReply(false, "Your balance cannot hold more coins", *balance)};
      },
      "false|Transaction failed, please try again.", kTooFast);
}

}  // namespace kelvra::server
