// The browser build signs no store receipts: a signing key inside a page is readable by every
// player, so the page holds none. The sandbox store's purchases there carry no receipt and the
// server credits none of them; the phone stores' own receipts take this place in a real release.
#include "engine/store/StoreReceipt.h"

namespace kelvra::StoreReceipt {

std::string Sign(std::string_view, std::string_view, std::string_view, std::string_view) { return {}; }

std::string PurchaseId(std::string_view receipt) {
  constexpr std::size_t kMacHexLength = 64;
  const auto colon = receipt.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 200 || receipt.size() - colon - 1 != kMacHexLength)
    return {};
  for (unsigned char c : receipt.substr(0, colon))
    if (c < 0x21 || c > 0x7E) return {};
  return std::string(receipt.substr(0, colon));
}

bool Verify(std::string_view, std::string_view, std::string_view, std::string_view) { return false; }

}  // namespace kelvra::StoreReceipt
