#pragma once
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/store/IStoreService.h"

namespace kelvra {

// Asks the player to confirm a purchase: shows the product's title and price text and calls
// answer(true) to buy or answer(false) to cancel, at once or on a later frame. Later answers to the
// same question are ignored.
using ConfirmationPresenter = std::function<void(const std::string& productId, const std::string& title,
                                                 const std::string& priceText, std::function<void(bool buy)> answer)>;

// A local store that behaves like the phone's: products, prices, a confirmation dialog, outcomes on
// a later frame, transaction ids and receipts. No money moves.
//
// Prices come from the product's registration, or from the sandbox catalogue (the stand-in for the
// store's own product console), or from the fallback price; a product with none cannot be bought.
// Prices are settled when a product is registered, so set the catalogue first. Purchases the game leaves
// Pending are offered again after the next Initialize, so a purchase is never lost.
//
// Outcomes are delivered by Poll(), which the engine's frame pollers call when an engine exists at
// construction; without an engine the owner calls Poll() once per frame.
class SandboxStore final : public IStoreService {
 public:
  struct CatalogueEntry {
    double price = 0;
    std::string currency;  // empty: the default currency
    std::string title;
  };

  SandboxStore();
  ~SandboxStore() override;
  SandboxStore(const SandboxStore&) = delete;
  SandboxStore& operator=(const SandboxStore&) = delete;

  // ---- IStoreService
  std::string_view StoreName() const override { return "Sandbox"; }
  void AddProduct(ProductDefinition product) override;
  void Initialize(StoreListener listener) override;
  bool IsInitialized() const override { return initialized_; }
  const Product* GetProduct(std::string_view id) const override;
  std::vector<const Product*> Products() const override;
  void InitiatePurchase(std::string_view id) override;
  bool ConfirmPendingPurchase(std::string_view transactionId) override;
  void SetAccountId(std::string accountId) override { accountId_ = std::move(accountId); }

  // ---- sandbox settings
  void SetDefaultCurrency(std::string currency) { defaultCurrency_ = std::move(currency); }
  void SetCatalogueEntry(const std::string& id, CatalogueEntry entry) { catalogue_[id] = std::move(entry); }
  // Reads catalogue lines "id price [currency] [title ...]"; '#' starts a comment line. Bad lines
  // are logged and skipped. Returns the number of entries read.
  int LoadCatalogue(const std::string& text);
  // The same from a file; false (with a log line) when it cannot be read.
  bool LoadCatalogueFile(const std::string& path);
  // A price for products that have neither a registered nor a catalogue price (none by default:
  // such products cannot be bought).
  void SetFallbackPrice(std::optional<double> price) { fallbackPrice_ = price; }
  // The confirmation dialog. Without one, purchases are answered by the auto answer.
  void SetPresenter(ConfirmationPresenter presenter) { presenter_ = std::move(presenter); }
  // Headless runs and tests: answer every confirmation with buy (true) or cancel (false). With
  // neither a presenter nor an auto answer, purchases fail as unavailable.
  void SetAutoAnswer(std::optional<bool> buy) { autoAnswer_ = buy; }
  // The store refuses to start (as on a phone without the store app).
  void SetUnavailable(bool unavailable) { unavailable_ = unavailable; }
  // The next confirmed purchase fails with this reason (a declined card, a network error).
  void FailNextPurchase(PurchaseFailureReason reason) { failNext_ = reason; }

  // Receipts are signed with this key (StoreReceipt), which the game server is configured with;
  // without a key receipts carry no signature and a server credits nothing for them.
  void SetSigningKey(std::string key) { signingKey_ = std::move(key); }
  // Keeps the open (Pending) purchases in this file, as the phone's store keeps them across
  // restarts: they are read now and offered again after Initialize. "" keeps them in memory only.
  void SetPendingFile(std::string path);

  // Delivers the outcomes that are due. Outcomes caused during delivery wait for the next call.
  void Poll();
  bool PurchaseInProgress() const { return purchasing_.has_value(); }
  std::vector<std::string> PendingTransactions() const;

 private:
  struct Ongoing {
    std::uint64_t serial;
    std::string productId;
  };
  void Later(std::function<void()> action);
  void Answer(std::uint64_t serial, bool buy);
  void Fail(const std::string& productId, PurchaseFailureReason reason);
  void Complete(const std::string& productId);
  void Deliver(const std::string& productId, const std::string& transactionId, const std::string& receipt);
  std::string NewTransactionId();
  Product* Find(std::string_view id);

  std::deque<Product> products_;  // a deque: pointers handed out stay valid as products are added
  std::map<std::string, CatalogueEntry> catalogue_;
  std::string defaultCurrency_ = "USD";
  std::optional<double> fallbackPrice_;
  StoreListener listener_;
  bool initialized_ = false;
  bool unavailable_ = false;
  ConfirmationPresenter presenter_;
  std::optional<bool> autoAnswer_;
  std::optional<PurchaseFailureReason> failNext_;
  std::optional<Ongoing> purchasing_;
  std::uint64_t nextSerial_ = 1;
  std::uint64_t transactionCount_ = 0;
  std::string runNonce_;
  struct Pending {
    std::string productId, transactionId, receipt;
  };
  std::vector<Pending> pending_;
  void SavePending() const;
  std::string signingKey_;
  std::string accountId_;
  std::string pendingFile_;
  std::deque<std::function<void()>> due_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  Subscription poller_;
};

}  // namespace kelvra
