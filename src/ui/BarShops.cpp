/*
 * Sends each shop request to the resources bar of the given game type and falls back to the base
 * class when there is none. The bar is looked up on every call, so no pointer outlives its scene.
 * Purchases go straight to the store by product id.
 */
#include "ui/BarShops.h"

#include "play/StoreIntegration.h"
#include "ui/ResourcesUI.h"

namespace KelvraMatch {

void BarShops::InstallOnce() {
  static BarShops shops;
  ResourceShops::Install(&shops);
}

void BarShops::OpenCoinShop(GameType type) {
  if (ResourcesUI* bar = ResourcesUI::GetInstance(type)) return bar->ToggleCoinShop(true);
  ResourceShops::OpenCoinShop(type);
}

void BarShops::OpenLivesShop(GameType type) {
  if (ResourcesUI* bar = ResourcesUI::GetInstance(type)) return bar->ToggleLifeShop(true);
  ResourceShops::OpenLivesShop(type);
}

bool BarShops::IsShopOpen(GameType type) const {
  if (ResourcesUI* bar = ResourcesUI::GetInstance(type)) return bar->IsAnyShopActive();
  return ResourceShops::IsShopOpen(type);
}

void BarShops::StartPurchase(GameType, const std::string& productId) {
  StoreIntegration::Instance().BuyProductID(productId);
}

}  // namespace KelvraMatch
