// Coin transactions (Transaction.php). Every move is one database transaction with its ledger line.
#include "server/core/Text.h"
#include "server/service/Services.h"
#include "server/service/StoreReceipts.h"
#include "server/service/Validation.h"
#include "server/store/Store.h"

namespace kelvra::server {

namespace {
constexpr int64_t kMaxAmount = 1'000'000'000;

std::string BalanceReply(bool ok, const std::string& message, int64_t balance) {
    return std::string(ok ? "true|" : "false|") + message + "|" + std::to_string(balance);
}
}  // namespace

std::string Services::UseCoin(const std::string& field, const Caller& caller) {
    auto parts = SplitN(field, ',', 3);
    if (parts.size() != 3) return "false|Malformed transaction";
    if (!IsCaller(caller, parts[0])) return "false|Please sign in first.";
    auto amount = ParseInt(parts[1], 0, kMaxAmount);
    if (!amount) return "false|Invalid amount";
    if (!IsSpendDescription(parts[2])) return "false|Invalid description";
    std::string user = *caller.user, description = parts[2], key = caller.idempotencyKey;
    int64_t now = clock_->NowSec();
    return writer_->Run(
        [=](Db& db) {
            if (auto balance = store::MoveCoins(db, user, -*amount, description, now, key))
                return BalanceReply(true, "Transaction successful", *balance);
            auto balance = store::CoinBalance(db, user);
            if (!balance) return std::string("false|Player not found");
            return BalanceReply(false, "Not enough coins!", *balance);
        },
        "false|Transaction failed, please try again.", KeyFor("UseCoin", caller), now);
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
    auto purchase = StoreReceipts::VerifiedPurchase(settings_.storeReceiptKey, caller.storeReceipt, product, user);
    if (!purchase) {
        auto db = readers_->Take();
        return BalanceReply(false, "Purchase not verified!", store::CoinBalance(*db, user).value_or(0));
    }
    // The configured amount is credited, whatever amount the request names.
    int64_t coins = it->second;
    return writer_->Run(
        [=](Db& db) {
            // A purchase credited before is answered with the balance as it is now.
            if (!StoreReceipts::RecordPurchase(db, *purchase, user, product, now))
                return BalanceReply(true, "Purchase already credited", store::CoinBalance(db, user).value_or(0));
            if (auto balance = store::MoveCoins(db, user, coins, "GooglePlay_" + product, now, key))
                return BalanceReply(true, "Coins added", *balance);
            throw Refusal{"false|Player not found"};  // the purchase stays uncredited
        },
        "false|Transaction failed, please try again.", KeyFor("GooglePlay", caller), now);
}

}  // namespace kelvra::server
