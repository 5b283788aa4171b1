#include "engine/store/SandboxStore.h"

#include "engine/io/AtomicFile.h"
#include "engine/io/DataFolder.h"
#include "engine/store/StoreReceipt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace kelvra {
namespace {

std::string JsonEscape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out;
}

bool IsCurrencyCode(const std::string& s) {
  return s.size() == 3 && std::all_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

// ---------------------------------------------------------------- shared helpers

const std::string& ProductDefinition::StoreSpecificId(std::string_view store) const {
  auto it = storeIds.find(std::string(store));
  return it != storeIds.end() && !it->second.empty() ? it->second : id;
}

std::string_view ToString(InitializationFailureReason reason) {
  switch (reason) {
    case InitializationFailureReason::PurchasingUnavailable: return "PurchasingUnavailable";
    case InitializationFailureReason::NoProductsAvailable: return "NoProductsAvailable";
    case InitializationFailureReason::AppNotKnown: return "AppNotKnown";
  }
  return "Unknown";
}

std::string_view ToString(PurchaseFailureReason reason) {
  switch (reason) {
    case PurchaseFailureReason::PurchasingUnavailable: return "PurchasingUnavailable";
    case PurchaseFailureReason::ExistingPurchasePending: return "ExistingPurchasePending";
    case PurchaseFailureReason::ProductUnavailable: return "ProductUnavailable";
    case PurchaseFailureReason::SignatureInvalid: return "SignatureInvalid";
    case PurchaseFailureReason::UserCancelled: return "UserCancelled";
    case PurchaseFailureReason::PaymentDeclined: return "PaymentDeclined";
    case PurchaseFailureReason::DuplicateTransaction: return "DuplicateTransaction";
    case PurchaseFailureReason::Unknown: return "Unknown";
  }
  return "Unknown";
}

int CurrencyDecimals(std::string_view currency) { return currency == "JPY" || currency == "KRW" ? 0 : 2; }

std::string FormatPrice(std::int64_t minorUnits, std::string_view currency) {
  const int decimals = CurrencyDecimals(currency);
  const bool negative = minorUnits < 0;
  // Negating in unsigned arithmetic also works for the lowest int64 value, whose positive
  // counterpart does not fit in the signed type.
  const std::uint64_t units = negative ? 0 - static_cast<std::uint64_t>(minorUnits) : static_cast<std::uint64_t>(minorUnits);
  const std::uint64_t scale = decimals == 0 ? 1 : 100;
  std::string whole = std::to_string(units / scale);
  // Sets the commas from the right, so an insertion does not shift the places still to come:
  // 1234567 becomes 1234,567 at i = 4 and 1,234,567 at i = 1.
  for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(static_cast<std::size_t>(i), ",");
  std::string number = whole;
  if (decimals > 0) {
    char cents[4];
    std::snprintf(cents, sizeof cents, "%02u", static_cast<unsigned>(units % scale));
    number += std::string(".") + cents;
  }
  std::string symbol;
  if (currency == "USD") symbol = "$";
  else if (currency == "EUR") symbol = "\u20AC";
  else if (currency == "GBP") symbol = "\u00A3";
  else if (currency == "JPY") symbol = "\u00A5";
  // The sign comes before the symbol: -129900 in USD gives "-$1,299.00". A currency without a
  // symbol here follows the number, as in "1,200 KRW".
  const std::string sign = negative ? "-" : "";
  if (!symbol.empty()) return sign + symbol + number;
  return sign + number + " " + std::string(currency);
}

// ---------------------------------------------------------------- SandboxStore

SandboxStore::SandboxStore() {
  std::random_device rd;
  char nonce[16];
  std::snprintf(nonce, sizeof nonce, "%08X", static_cast<unsigned>(rd()));
  runNonce_ = nonce;
  if (Engine::TryInstance()) poller_ = Engine::Instance().framePollers().Connect([this] { Poll(); });
}

SandboxStore::~SandboxStore() = default;

Product* SandboxStore::Find(std::string_view id) {
  for (Product& p : products_)
    if (p.definition.id == id) return &p;
  return nullptr;
}

const Product* SandboxStore::GetProduct(std::string_view id) const {
  return const_cast<SandboxStore*>(this)->Find(id);
}

std::vector<const Product*> SandboxStore::Products() const {
  std::vector<const Product*> out;
  for (const Product& p : products_) out.push_back(&p);
  return out;
}

void SandboxStore::AddProduct(ProductDefinition definition) {
  if (definition.id.empty()) {
    Log::Write("SandboxStore: a product without an identifier is ignored");
    return;
  }
  // A known id is registered anew in place: definition and metadata are replaced, while the
  // transaction id and receipt of its last purchase stay.
  Product* product = Find(definition.id);
  if (!product) product = &products_.emplace_back();
  product->definition = std::move(definition);
  const ProductDefinition& d = product->definition;

  // The price: the registration's, else the catalogue's.
  const auto entry = catalogue_.find(d.id);
  std::optional<double> price = d.price;
  std::string currency = d.currency;
  std::string title = d.title;
  if (entry != catalogue_.end()) {
    // Each field falls back by itself, so a registration with a price but no title still takes the
    // catalogue's title. A catalogue loaded later does not change products already registered.
    if (!price) price = entry->second.price;
    if (currency.empty()) currency = entry->second.currency;
    if (title.empty()) title = entry->second.title;
  }
  if (!price) price = fallbackPrice_;
  if (currency.empty()) currency = defaultCurrency_;
  ProductMetadata& m = product->metadata;
  m = {};
  m.isoCurrencyCode = currency;
  m.localizedTitle = title.empty() ? d.id : title;
  m.localizedDescription = d.description;
  // The upper bound keeps the minor units, at most 1e11, far inside int64. NaN and infinity are
  // refused, as is a negative price; 0 is allowed.
  product->availableToPurchase = price && std::isfinite(*price) && *price >= 0 && *price < 1e9;
  if (product->availableToPurchase) {
    const double scale = CurrencyDecimals(currency) == 0 ? 1 : 100;
    // Rounds instead of cutting: 4.35 * 100 is slightly below 435 in binary and would become 434.
    m.priceMinorUnits = std::llround(*price * scale);
    m.localizedPriceString = FormatPrice(m.priceMinorUnits, currency);
  } else {
    Log::Write("SandboxStore: no price for product '" + d.id + "'; it cannot be bought");
  }
}

int SandboxStore::LoadCatalogue(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  int read = 0, number = 0;
  while (std::getline(lines, line)) {
    ++number;
    std::istringstream words(line);
    std::string id, priceText, word;
    if (!(words >> id) || id[0] == '#') continue;
    // Stays null when the line has no second word and otherwise points at the first unread
    // character, so "4.99x" is refused as well as a missing price.
    char* end = nullptr;
    const double price = (words >> priceText) ? std::strtod(priceText.c_str(), &end) : -1;
    if (!end || *end != '\0' || !std::isfinite(price) || price < 0) {
      Log::Write("SandboxStore: catalogue line " + std::to_string(number) + " has no valid price: " + line);
      continue;
    }
    CatalogueEntry entry;
    entry.price = price;
    std::string title;
    // The third word is a currency only when it is three capital letters: "gems 4.99 EUR Big bag"
    // gives EUR and "Big bag", while "gems 4.99 Big bag" gives no currency and the same title.
    if (words >> word) {
      if (IsCurrencyCode(word)) entry.currency = word;
      else title = word;
    }
    while (words >> word) title += (title.empty() ? "" : " ") + word;
    entry.title = title;
    catalogue_[id] = std::move(entry);
    ++read;
  }
  return read;
}

bool SandboxStore::LoadCatalogueFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    Log::Write("SandboxStore: cannot read the catalogue " + path);
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  LoadCatalogue(text.str());
  return true;
}

void SandboxStore::Later(std::function<void()> action) { due_.push_back(std::move(action)); }

void SandboxStore::Poll() {
  // The queue is taken out first, so actions queued by these handlers wait for the next Poll and
  // cannot extend this loop. Both now and alive are locals, which remain valid when a handler
  // deletes the store.
  std::deque<std::function<void()>> now;
  now.swap(due_);
  std::weak_ptr<bool> alive = alive_;
  for (auto& action : now) {
    action();
    if (alive.expired()) return;  // a handler destroyed the store
  }
}

void SandboxStore::Initialize(StoreListener listener) {
  listener_ = std::move(listener);
  if (unavailable_) {
    Later([this] {
      if (auto report = listener_.onInitializeFailed) report(InitializationFailureReason::PurchasingUnavailable);
    });
    return;
  }
  const bool any = std::any_of(products_.begin(), products_.end(), [](const Product& p) { return p.availableToPurchase; });
  if (!any) {
    Later([this] {
      if (auto report = listener_.onInitializeFailed) report(InitializationFailureReason::NoProductsAvailable);
    });
    return;
  }
  Later([this] {
    initialized_ = true;
    std::weak_ptr<bool> alive = alive_;
    if (auto report = listener_.onInitialized) report();
    if (alive.expired()) return;
    // Purchases left open last time are offered again until the game completes them.
    // Each leaves the list while it is delivered and comes back when the game keeps it open, so
    // the kept list never loses one that was not completed.
    const std::vector<Pending> open = pending_;
    for (const Pending& p : open) {
      std::erase_if(pending_, [&](const Pending& q) { return q.transactionId == p.transactionId; });
      Deliver(p.productId, p.transactionId, p.receipt);
      if (alive.expired()) return;
      // After Complete this save removes the purchase from the file. After Pending, Deliver has
      // put it back in the list and this writes the same list again.
      SavePending();
    }
  });
}

void SandboxStore::Fail(const std::string& productId, PurchaseFailureReason reason) {
  Later([this, productId, reason] {
    Product product;
    if (const Product* known = Find(productId)) product = *known;
    else product.definition.id = productId;
    if (auto report = listener_.onPurchaseFailed) report(product, reason);
  });
}

void SandboxStore::InitiatePurchase(std::string_view idView) {
  const std::string id(idView);
  if (!initialized_) return Fail(id, PurchaseFailureReason::PurchasingUnavailable);
  const Product* product = Find(id);
  if (!product || !product->availableToPurchase) return Fail(id, PurchaseFailureReason::ProductUnavailable);
  if (purchasing_) return Fail(id, PurchaseFailureReason::ExistingPurchasePending);

  const std::uint64_t serial = nextSerial_++;
  // Set before the question is asked, because a presenter or autoAnswer_ may answer inside this
  // function and Answer needs the serial.
  purchasing_ = Ongoing{serial, id};
  std::weak_ptr<bool> alive = alive_;
  // The window may outlive the store, so the weak pointer is tested before this is used. The
  // serial ties the answer to its own purchase: a late answer from an earlier window does not
  // touch the current one.
  auto answer = [this, alive, serial](bool buy) {
    if (!alive.expired()) Answer(serial, buy);
  };
  if (presenter_) {
    presenter_(id, product->metadata.localizedTitle, product->metadata.localizedPriceString, answer);
  } else if (autoAnswer_) {
    answer(*autoAnswer_);
  } else {
    Log::Write("SandboxStore: no confirmation dialog; the purchase of '" + id + "' cannot be confirmed");
    // Cleared at once, or every later purchase would be refused with ExistingPurchasePending.
    purchasing_.reset();
    Fail(id, PurchaseFailureReason::PurchasingUnavailable);
  }
}

void SandboxStore::Answer(std::uint64_t serial, bool buy) {
  if (!purchasing_ || purchasing_->serial != serial) return;  // answered already
  const std::string id = purchasing_->productId;
  purchasing_->serial = 0;  // no further answers; the purchase stays in progress until reported
  std::optional<PurchaseFailureReason> failure;
  // failNext_ is used up only by a confirmed purchase; a cancelled one leaves it for the next.
  if (!buy) failure = PurchaseFailureReason::UserCancelled;
  else if (failNext_) failure = std::exchange(failNext_, std::nullopt);
  Later([this, id, failure] {
    // Cleared before the report, so that the listener may start another purchase from its handler.
    purchasing_.reset();
    if (failure) {
      Product product;
      if (const Product* known = Find(id)) product = *known;
      else product.definition.id = id;
      if (auto report = listener_.onPurchaseFailed) report(product, *failure);
      return;
    }
    const std::string transactionId = NewTransactionId();
    std::string receipt = StoreReceipt::Sign(signingKey_, id, transactionId, accountId_);
    if (receipt.empty())
      receipt = "{\"Store\":\"Sandbox\",\"TransactionID\":\"" + transactionId + "\",\"Payload\":\"" +
                JsonEscape(id) + "\"}";
    Log::Write("SandboxStore: purchase of '" + id + "' completed, transaction " + transactionId);
    Deliver(id, transactionId, receipt);
  });
}

void SandboxStore::Deliver(const std::string& productId, const std::string& transactionId, const std::string& receipt) {
  Product* stored = Find(productId);
  Product product;
  if (stored) product = *stored;
  else product.definition.id = productId;
  product.transactionId = transactionId;
  product.receipt = receipt;
  if (stored) {
    stored->transactionId = transactionId;
    stored->receipt = receipt;
  }
  std::weak_ptr<bool> alive = alive_;
  // A copy: the handler may replace the listener (Initialize again) while it runs.
  const auto report = listener_.onPurchaseCompleted;
  const PurchaseProcessingResult result = report ? report(product) : PurchaseProcessingResult::Complete;
  if (alive.expired()) return;
  // The purchase enters pending_ only after the handler has returned, so ConfirmPendingPurchase
  // for it must come later; called inside the handler it finds nothing and returns false.
  if (result == PurchaseProcessingResult::Pending) {
    pending_.push_back({productId, transactionId, receipt});
    SavePending();
  }
}

bool SandboxStore::ConfirmPendingPurchase(std::string_view transactionId) {
  auto it = std::find_if(pending_.begin(), pending_.end(),
                         [&](const Pending& p) { return p.transactionId == transactionId; });
  if (it == pending_.end()) return false;
  pending_.erase(it);
  SavePending();
  return true;
}

void SandboxStore::SetPendingFile(std::string path) {
  pendingFile_ = std::move(path);
  if (pendingFile_.empty()) return;
  // As with the preferences: a file another user owns or may write is not read (its receipts
  // would be credited to this player).
  if (!DataFolder::IsTrustedFile(pendingFile_)) return;
  std::string data, error;
  const auto status = AtomicFile::Read(pendingFile_, data, error);
  if (status == AtomicFile::ReadStatus::Failed) Log::Write("SandboxStore: cannot read " + pendingFile_ + ": " + error);
  if (status != AtomicFile::ReadStatus::Ok) return;
  std::istringstream lines(data);
  std::string line;
  while (std::getline(lines, line)) {
    // One purchase a line: product id, transaction id and receipt, separated by tabs.
    const auto a = line.find('\t');
    const auto b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos) continue;
    Pending p{line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)};
    const bool known = std::any_of(pending_.begin(), pending_.end(),
                                   [&](const Pending& q) { return q.transactionId == p.transactionId; });
    if (!known) pending_.push_back(std::move(p));
  }
}

void SandboxStore::SavePending() const {
  if (pendingFile_.empty()) return;
  std::string data;
  for (const Pending& p : pending_) data += p.productId + "\t" + p.transactionId + "\t" + p.receipt + "\n";
  std::string error;
  // The whole list is written each time, so closing the last purchase leaves an empty file. Mode
  // 0600 lets only the owner read and write it.
  if (!AtomicFile::Write(pendingFile_, data, 0600, error))
    Log::Write("SandboxStore: cannot keep the open purchases in " + pendingFile_ + ": " + error);
}

std::vector<std::string> SandboxStore::PendingTransactions() const {
  std::vector<std::string> out;
  for (const Pending& p : pending_) out.push_back(p.transactionId);
  return out;
}

std::string SandboxStore::NewTransactionId() {
  // A nonce of 1A2B3C4D and a count of 7 give SANDBOX-1A2B3C4D-000007. Counts over six digits are
  // written in full, and the buffer has room for all 20 digits of a 64-bit number.
  char buf[48];
  std::snprintf(buf, sizeof buf, "SANDBOX-%s-%06llu", runNonce_.c_str(),
                static_cast<unsigned long long>(++transactionCount_));
  return buf;
}

}  // namespace kelvra
