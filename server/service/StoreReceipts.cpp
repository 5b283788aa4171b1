#include "server/service/StoreReceipts.h"

#include <sodium.h>

#include <cstdlib>
#include <fstream>

#include "server/core/Text.h"

namespace kelvra::server::StoreReceipts {

namespace {

constexpr std::size_t kMacHex = crypto_auth_hmacsha256_BYTES * 2;

bool PlainText(const std::string& s) {
  if (s.empty() || s.size() > 200) return false;
  for (unsigned char c : s)
    if (c < 0x21 || c > 0x7E) return false;
  return true;
}

std::string MacHex(const std::string& key, const std::string& message) {
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                message.size());
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_final(&state, mac);
  char hex[kMacHex + 1];
  sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
  return hex;
}

}  // namespace

std::optional<std::string> VerifiedPurchase(const std::string& key, const std::string& receipt,
                                            const std::string& productId, const std::string& account) {
  if (key.empty() || sodium_init() < 0) return std::nullopt;
  const auto colon = receipt.find(':');
  if (colon == std::string::npos || receipt.size() - colon - 1 != kMacHex) return std::nullopt;
  const std::string purchaseId = receipt.substr(0, colon);
  if (!PlainText(purchaseId) || !PlainText(productId) || !PlainText(account)) return std::nullopt;
  const std::string message =
      "kelvra-store-receipt-1\n" + productId + "\n" + purchaseId + "\n" + ToLowerAscii(account) + "\n";
  const std::string expected = MacHex(key, message);
  if (sodium_memcmp(expected.data(), receipt.data() + colon + 1, kMacHex) != 0) return std::nullopt;
  return purchaseId;
}

bool RecordPurchase(Db& db, const std::string& purchaseId, const std::string& account,
                    const std::string& productId, int64_t nowSec) {
  auto q = db.Prepare(
      "INSERT INTO store_purchases(purchase_id, username, product, credited_at) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT(purchase_id) DO NOTHING RETURNING purchase_id");
  q.Bind(1, purchaseId).Bind(2, account).Bind(3, productId).Bind(4, nowSec);
  const bool inserted = q.Step();
  if (inserted) q.Run();
  return inserted;
}

std::string LoadKey(const std::string& keyFile, std::string* error) {
  if (!keyFile.empty()) {
    std::ifstream in(keyFile);
    std::string line;
    if (!in || !std::getline(in, line)) {
      if (error) *error = "cannot read the store key file " + keyFile;
      return "";
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
  }
  const char* env = std::getenv("KELVRA_STORE_KEY");
  return env ? env : "";
}

}  // namespace kelvra::server::StoreReceipts
