/*
 * Builds the sandbox store, gives it prices, a way to answer purchases, a signing key and a file
 * for pending ones, then hands it to the store integration. Purchasing itself starts later, when
 * the connection reports its configuration loaded.
 */
#include "scenes/StoreSetup.h"

#include <cstdlib>
#include <memory>

#include "engine/app/ProgramOptions.h"
#include "engine/core/Log.h"
#include "engine/store/PurchaseDialog.h"
#include "engine/store/SandboxStore.h"
#include "online/Connection.h"
#include "play/StoreIntegration.h"

namespace KelvraMatch {

namespace {
// The sandbox's product console: what each coin pack costs.
constexpr const char* kCatalogue =
    "com.kelvra.match.coins_small 0.99 USD 100 Coins\n"
    "com.kelvra.match.coins_medium 4.99 USD 550 Coins\n"
    "com.kelvra.match.coins_large 9.99 USD 1200 Coins\n"
    "com.kelvra.match.coins_huge 19.99 USD 2500 Coins\n"
    "com.kelvra.match.coins_chest 49.99 USD 6500 Coins\n";
}  // namespace

void SetUpStore(const std::string& dataDir, bool headless) {
  // Static, because the integration is handed only a raw pointer and the store has to outlive this
  // call.
  static std::unique_ptr<kelvra::SandboxStore> store;
  store = std::make_unique<kelvra::SandboxStore>();
  store->LoadCatalogue(kCatalogue);
  store->SetFallbackPrice(0.99);
  if (headless) store->SetAutoAnswer(true);
  else store->SetPresenter(kelvra::PurchaseDialog::Presenter());
  std::string key;
  // A variable that is set but empty still wins: the settings file is then not read and the key
  // stays empty.
  if (const char* env = std::getenv("KELVRA_STORE_KEY")) key = env;
  else if (auto fromFile = kelvra::ReadSetting(dataDir + "/settings.ini", "store_key")) key = *fromFile;
  if (key.empty()) kelvra::Log::Write("Store: no store key; the server will not credit purchases");
  store->SetSigningKey(key);
  if (!dataDir.empty()) store->SetPendingFile(dataDir + "/store_purchases.txt");
  StoreIntegration::Instance().SetStore(store.get());
  Connection::onConfigLoaded = [] { StoreIntegration::Instance().InitializePurchasing(); };
}

}  // namespace KelvraMatch
