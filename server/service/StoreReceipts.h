#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "server/store/Database.h"

namespace kelvra::server {

// Store purchases are credited only with the store's receipt: "<purchase id>:<HMAC-SHA256 hex>"
// over the product id, the purchase id and the buyer's account (lower case), keyed with the
// store key the server is configured with (--store-key-file or KELVRA_STORE_KEY). Each purchase
// id is credited once, whatever is resent and under whichever idempotency key.
namespace StoreReceipts {

// The purchase id of a receipt that is valid for this product and account; none for anything
// else, and always none while no key is configured.
std::optional<std::string> VerifiedPurchase(const std::string& key, const std::string& receipt,
                                            const std::string& productId, const std::string& account);

// Inside the credit's transaction: records the purchase; false when it was credited before.
bool RecordPurchase(Db& db, const std::string& purchaseId, const std::string& account,
                    const std::string& productId, int64_t nowSec);

// The key from the settings: the first line of the file when a path is given, else the
// environment variable KELVRA_STORE_KEY; "" when neither holds one.
std::string LoadKey(const std::string& keyFile, std::string* error);

}  // namespace StoreReceipts
}  // namespace kelvra::server
