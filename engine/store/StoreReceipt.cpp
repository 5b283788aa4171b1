/*
 * Signs a purchase by running an HMAC over a domain tag, the product, the purchase id and the
 * account, and checks a receipt by computing it again. Verify takes the id out of the receipt with
 * PurchaseId, signs through Sign and compares the whole text, so both directions share the message
 * layout in Mac. Failures travel as empty strings, which the callers test before going on.
 */
#include "engine/store/StoreReceipt.h"

#include <sodium.h>

#include <cctype>

namespace kelvra::StoreReceipt {

namespace {

// First line of the signed message; changing it makes receipts signed before the change fail
// Verify.
constexpr std::string_view kDomain = "kelvra-store-receipt-1";

// Accepts 1 to 200 printable ASCII characters without spaces, which keeps newlines out of the
// parts Mac joins.
bool PlainText(std::string_view s) {
  if (s.empty() || s.size() > 200) return false;
  for (unsigned char c : s)
    if (c < 0x21 || c > 0x7E) return false;
  return true;
}

std::string Mac(std::string_view key, std::string_view productId, std::string_view purchaseId,
                std::string_view account) {
  // A repeated sodium_init returns 1, so only a negative result counts as failure.
  if (sodium_init() < 0) return {};
  std::string lower(account);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Newline-separated: none of the parts may hold a newline, so the message is unambiguous.
  std::string message;
  for (std::string_view part : {kDomain, productId, purchaseId, std::string_view(lower)}) {
    message += part;
    message += '\n';
  }
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  unsigned char out[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_final(&state, out);
  char hex[crypto_auth_hmacsha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, out, sizeof out);
  return hex;
}

}  // namespace

std::string Sign(std::string_view key, std::string_view productId, std::string_view purchaseId,
                 std::string_view account) {
  if (key.empty() || !PlainText(productId) || !PlainText(purchaseId) || !PlainText(account)) return {};
  // PurchaseId cuts at the first colon, so an id "a:b" would be read back as "a".
  if (purchaseId.find(':') != std::string_view::npos) return {};
  const std::string mac = Mac(key, productId, purchaseId, account);
  if (mac.empty()) return {};
  return std::string(purchaseId) + ":" + mac;
}

std::string PurchaseId(std::string_view receipt) {
  const auto colon = receipt.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  const std::string_view id = receipt.substr(0, colon);
  if (!PlainText(id) || receipt.size() - colon - 1 != crypto_auth_hmacsha256_BYTES * 2) return {};
  return std::string(id);
}

bool Verify(std::string_view key, std::string_view receipt, std::string_view productId,
            std::string_view account) {
  const std::string id = PurchaseId(receipt);
  if (id.empty() || key.empty()) return false;
  const std::string expected = Sign(key, productId, id, account);
  // Also catches an empty result from Sign, and sodium_memcmp needs both buffers to hold this many
  // bytes.
  if (expected.size() != receipt.size()) return false;
  // Constant-time comparison: its duration does not tell how many leading characters match.
  return sodium_memcmp(expected.data(), receipt.data(), expected.size()) == 0;
}

}  // namespace kelvra::StoreReceipt
