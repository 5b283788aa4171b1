#pragma once
#include <string>
#include <string_view>

namespace kelvra {

// The store's proof of a purchase, checked by the game server before it credits anything:
// "<purchase id>:<HMAC-SHA256 in hex>" over the product id, the purchase id and the buyer's
// account (case-insensitive), keyed with a secret the store and the server share. The key is a
// setting of both sides; it is never built in.
namespace StoreReceipt {

// Empty when the key is empty or a part cannot travel in a header line (control characters, ':'
// in the purchase id).
std::string Sign(std::string_view key, std::string_view productId, std::string_view purchaseId,
                 std::string_view account);

// The purchase id of a receipt, or "" when the text is not shaped like one.
std::string PurchaseId(std::string_view receipt);

// True when the receipt was signed with this key for exactly this product and account.
bool Verify(std::string_view key, std::string_view receipt, std::string_view productId,
            std::string_view account);

}  // namespace StoreReceipt
}  // namespace kelvra
