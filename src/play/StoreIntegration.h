#pragma once
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Singleton.h"
#include "engine/store/IStoreService.h"

namespace KelvraMatch {

// The hand-off between the phone's store and the game server's coin credit, one for the whole
// program. It registers the configured coin packs with the store once the configuration has
// arrived, starts purchases, and hands every completed purchase with its receipt to
// `Connection::BuyCoin`.
//
// A purchase is completed to the store only after the server has credited it. Until then it
// stays open at the store (Pending), which keeps it across restarts and offers it again after the
// next start; the server credits a receipt once, so a purchase whose credit failed or whose reply
// was lost is credited exactly once in the end.
class StoreIntegration : public kelvra::Singleton<StoreIntegration> {
 public:
  // Makes the one store integration (once; it is made when the program starts, so Instance()
  // always finds it on the main thread).
  static StoreIntegration& Make();

  // The store the program talks to (the platform's; the sandbox store here). Set once at start,
  // before the configuration loads; nullptr leaves purchasing unavailable.
  void SetStore(kelvra::IStoreService* store) { store_ = store; }
  kelvra::IStoreService* Store() const { return store_; }

  // Raised with the product id when the server has credited a purchase.
  kelvra::Event<const std::string&> onPurchaseSucceed;

  // Registers the configuration's coin packs and starts the store; nothing once set up.
  void InitializePurchasing();
  bool IsInitialized() const { return initialized_; }
  // The store's record of a product (its metadata holds the localized price), or nullptr.
  const kelvra::Product* GetProduct(const std::string& id) const;
  void BuyProductID(const std::string& id);
  // The product ids registered from the configuration, in its order.
  const std::vector<std::string>& ProductIds() const { return productIds_; }
  // Purchases the store has completed that the server has not credited yet.
  std::size_t UncreditedCount() const { return uncredited_.size(); }

  // Forgets the store and every purchase (tests).
  void ResetForTests();

 private:
  StoreIntegration() = default;
  struct Uncredited {
    std::string productId, transactionId, receipt;
    bool inFlight = false;
    bool refused = false;  // the server refused it this run; it is offered again at the next start
  };
  kelvra::PurchaseProcessingResult ProcessPurchase(const kelvra::Product& product);
  void OnPurchaseFailed(const kelvra::Product& product, kelvra::PurchaseFailureReason reason);
  void CreditWaiting();
  void OnCredited(const std::string& transactionId, bool success);

  kelvra::IStoreService* store_ = nullptr;
  bool initializing_ = false;
  bool initialized_ = false;
  std::vector<std::string> productIds_;
  std::vector<Uncredited> uncredited_;
  kelvra::Subscription poller_;
  std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};

}  // namespace KelvraMatch
