#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvra {

enum class ProductType : std::int32_t { Consumable = 0, NonConsumable = 1, Subscription = 2 };

// A product as the game registers it before the store starts.
struct ProductDefinition {
  std::string id;
  ProductType type = ProductType::Consumable;
  // The product's identifier in each store ("GooglePlay", "AppleAppStore"); a store without an
  // entry uses `id`.
  std::map<std::string, std::string> storeIds;
  // A price to show, in whole currency units (0.99). Real stores take prices from their own
  // catalogue; the sandbox store uses this one when it is given.
  std::optional<double> price;
  std::string currency;  // ISO code; empty: the store's default
  std::string title;
  std::string description;

  const std::string& StoreSpecificId(std::string_view store) const;
};

// What the store says about a product once it has started.
struct ProductMetadata {
  std::string localizedPriceString;  // "$0.99"
  std::string localizedTitle;
  std::string localizedDescription;
  std::string isoCurrencyCode;
  std::int64_t priceMinorUnits = 0;  // 99 for $0.99
};

struct Product {
  ProductDefinition definition;
  ProductMetadata metadata;
  bool availableToPurchase = false;
  std::string transactionId;  // of the purchase being reported
  std::string receipt;
  bool hasReceipt() const { return !receipt.empty(); }
};

enum class InitializationFailureReason : std::int32_t {
  PurchasingUnavailable = 0,
  NoProductsAvailable = 1,
  AppNotKnown = 2,
};

enum class PurchaseFailureReason : std::int32_t {
  PurchasingUnavailable = 0,
  ExistingPurchasePending = 1,
  ProductUnavailable = 2,
  SignatureInvalid = 3,
  UserCancelled = 4,
  PaymentDeclined = 5,
  DuplicateTransaction = 6,
  Unknown = 7,
};

// What the game answers for a completed purchase: Complete once it has delivered the goods;
// Pending keeps the purchase open (it comes back at the next start) until ConfirmPendingPurchase.
enum class PurchaseProcessingResult : std::int32_t { Complete = 0, Pending = 1 };

std::string_view ToString(InitializationFailureReason reason);
std::string_view ToString(PurchaseFailureReason reason);

// "$0.99", "€12.50", "¥120", "$1,299.00"; other currencies as "12.50 CHF".
std::string FormatPrice(std::int64_t minorUnits, std::string_view currency);
// Digits after the decimal point in a currency (0 for JPY and KRW, else 2).
int CurrencyDecimals(std::string_view currency);

// The game's side of the conversation. Every call arrives on the main thread during a frame,
// never inside the call that caused it.
struct StoreListener {
  std::function<void()> onInitialized;
  std::function<void(InitializationFailureReason)> onInitializeFailed;
  // A missing handler counts as Complete.
  std::function<PurchaseProcessingResult(const Product&)> onPurchaseCompleted;
  std::function<void(const Product&, PurchaseFailureReason)> onPurchaseFailed;
};

// The phone store's in-app purchase service.
class IStoreService {
 public:
  virtual ~IStoreService() = default;

  virtual std::string_view StoreName() const = 0;
  // Registers a product; products are registered before Initialize.
  virtual void AddProduct(ProductDefinition product) = 0;
  // Starts the store. The outcome arrives through the listener on a later frame.
  virtual void Initialize(StoreListener listener) = 0;
  virtual bool IsInitialized() const = 0;
  // A registered product by its identifier, or nullptr.
  virtual const Product* GetProduct(std::string_view id) const = 0;
  virtual std::vector<const Product*> Products() const = 0;
  // Starts a purchase; completion or failure arrives through the listener on a later frame.
  virtual void InitiatePurchase(std::string_view id) = 0;
  // Closes a purchase the listener answered with Pending; false when no such purchase is open.
  virtual bool ConfirmPendingPurchase(std::string_view transactionId) = 0;
  // The account the next purchases are made for (the store signs it into their receipts).
  virtual void SetAccountId(std::string accountId) { (void)accountId; }

  // The localized price text of a product; empty when the product is unknown or has no price.
  std::string LocalizedPrice(std::string_view id) const {
    const Product* p = GetProduct(id);
    return p ? p->metadata.localizedPriceString : std::string();
  }
};

}  // namespace kelvra
