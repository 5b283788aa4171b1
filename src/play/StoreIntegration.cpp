#include "play/StoreIntegration.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "online/Connection.h"
#include "online/GameConfigData.h"

namespace KelvraMatch {

using kelvra::Log;
using kelvra::PurchaseProcessingResult;

StoreIntegration& StoreIntegration::Make() {
  static StoreIntegration instance;
  return instance;
}

namespace {
[[maybe_unused]] const bool kMadeAtStart = (StoreIntegration::Make(), true);
}  // namespace

void StoreIntegration::ResetForTests() {
  store_ = nullptr;
  initializing_ = initialized_ = false;
  productIds_.clear();
  uncredited_.clear();
  poller_ = {};
  // The callbacks hold weak pointers, so replacing this shared pointer destroys the old int and
  // expires them.
  generation_ = std::make_shared<int>(0);  // answers to earlier requests are dropped
}

void StoreIntegration::InitializePurchasing() {
  if (initialized_ || initializing_) return;
  if (!store_ || !GameConfigData::config) return;
  initializing_ = true;
  for (const IAPSetting& iap : GameConfigData::config->iapSettings) {
    if (std::find(productIds_.begin(), productIds_.end(), iap.id) != productIds_.end()) continue;
    productIds_.push_back(iap.id);
    kelvra::ProductDefinition product;
    product.id = iap.id;
    product.type = kelvra::ProductType::Consumable;
    product.storeIds = {{"AppleAppStore", iap.id}, {"GooglePlay", iap.id}};
    product.title = std::to_string(iap.coinAmount) + " coins";
    store_->AddProduct(std::move(product));
  }
  kelvra::StoreListener listener;
  std::weak_ptr<int> alive = generation_;
  listener.onInitialized = [this, alive] {
    if (alive.expired()) return;
    initializing_ = false;
    initialized_ = true;
  };
  listener.onInitializeFailed = [this, alive](kelvra::InitializationFailureReason reason) {
    if (alive.expired()) return;
    initializing_ = false;
    Log::Write("OnInitializeFailed InitializationFailureReason:" + std::string(kelvra::ToString(reason)));
  };
  listener.onPurchaseCompleted = [this, alive](const kelvra::Product& product) {
    if (alive.expired()) return PurchaseProcessingResult::Pending;
    return ProcessPurchase(product);
  };
  listener.onPurchaseFailed = [this, alive](const kelvra::Product& product, kelvra::PurchaseFailureReason reason) {
    if (!alive.expired()) OnPurchaseFailed(product, reason);
  };
  store_->Initialize(std::move(listener));
  if (kelvra::Engine::TryInstance())
    poller_ = kelvra::Engine::Instance().framePollers().Connect([this] { CreditWaiting(); });
}

const kelvra::Product* StoreIntegration::GetProduct(const std::string& id) const {
  return store_ ? store_->GetProduct(id) : nullptr;
}

void StoreIntegration::BuyProductID(const std::string& id) {
  if (!initialized_ || !store_) {
    Log::Write("BuyProductID FAIL. Not initialized.");
    return;
  }
  const kelvra::Product* product = store_->GetProduct(id);
  if (!product || !product->availableToPurchase) {
    Log::Write("BuyProductID: FAIL. Not purchasing product, either is not found or is not available for purchase");
    return;
  }
  Log::Write("Purchasing product asychronously: '" + id + "'");
  // The store signs the buyer into the receipt; the server credits only that player.
  store_->SetAccountId(Connection::userName);
  store_->InitiatePurchase(id);
}

void StoreIntegration::OnPurchaseFailed(const kelvra::Product& product, kelvra::PurchaseFailureReason reason) {
  Log::Write("OnPurchaseFailed: FAIL. Product: '" + product.definition.StoreSpecificId(store_->StoreName()) +
             "', PurchaseFailureReason: " + std::string(kelvra::ToString(reason)));
}

PurchaseProcessingResult StoreIntegration::ProcessPurchase(const kelvra::Product& product) {
  const std::string& id = product.definition.id;
  const bool configured = GameConfigData::config &&
                          std::any_of(GameConfigData::config->iapSettings.begin(),
                                      GameConfigData::config->iapSettings.end(),
                                      [&](const IAPSetting& iap) { return iap.id == id; });
  // A product this game does not sell is not credited; it stays open at the store rather than
  // being thrown away, so a later configuration can still deliver it.
  if (!configured) return PurchaseProcessingResult::Pending;
  Log::Write("ProcessPurchase: PASS. Product: '" + id + "'");
  // If the store reports a transaction that is still waiting here, the existing entry stays, with
  // its inFlight and refused marks, and its receipt is not queued twice.
  const bool known = std::any_of(uncredited_.begin(), uncredited_.end(),
                                 [&](const Uncredited& u) { return u.transactionId == product.transactionId; });
  if (!known) uncredited_.push_back({id, product.transactionId, product.receipt});
  CreditWaiting();
  // Completed to the store once the server has credited it (OnCredited).
  return PurchaseProcessingResult::Pending;
}

void StoreIntegration::CreditWaiting() {
  // Credits go to a signed-in player only: a purchase offered again at start waits for sign-in.
  if (Connection::userName.empty()) return;
  std::weak_ptr<int> alive = generation_;
  for (Uncredited& u : uncredited_) {
    // inFlight keeps the next poll from sending the same receipt while an answer is awaited;
    // refused ends the attempts for this run.
    if (u.inFlight || u.refused) continue;
    u.inFlight = true;
    // The callback gets a copy of the id, not a reference to the entry: by the time the answer
    // comes, the vector may have grown or lost elements, which moves its entries.
    const std::string transactionId = u.transactionId;
    Connection::BuyCoin(u.productId, u.receipt, [this, alive, transactionId](const TransactionResult& result) {
      if (!alive.expired()) OnCredited(transactionId, result.Succeeded());
    });
  }
}

void StoreIntegration::OnCredited(const std::string& transactionId, bool success) {
  auto it = std::find_if(uncredited_.begin(), uncredited_.end(),
                         [&](const Uncredited& u) { return u.transactionId == transactionId; });
  if (it == uncredited_.end()) return;
  it->inFlight = false;
  if (!success) {
    // Refused (not verified, or another player signed in): kept open at the store, tried again
    // at the next start.
    it->refused = true;
    Log::Write("ProcessPurchase: the server did not credit '" + it->productId + "'; the purchase stays open");
    return;
  }
  // Copied first, because erase destroys the entry that owns the string and the event below still
  // needs it.
  const std::string productId = it->productId;
  uncredited_.erase(it);
  // The entry is gone before the store is told and the event is raised, so a handler reading
  // UncreditedCount() sees this purchase as settled.
  if (store_) store_->ConfirmPendingPurchase(transactionId);
  onPurchaseSucceed.Invoke(productId);
}

}  // namespace KelvraMatch
