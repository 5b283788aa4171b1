#include "play/ResourceShops.h"

#include "engine/core/Log.h"
#include "play/AnimationManager.h"

namespace KelvraMatch {

namespace {
ResourceShops& StandIn() {
  static ResourceShops shops;
  return shops;
}
// Not owned: the installer must keep the object alive until it installs another or nullptr.
ResourceShops* installed = nullptr;
}  // namespace

void ResourceShops::OpenCoinShop(GameType) { AnimationManager::Open("GemsShop"); }
void ResourceShops::OpenLivesShop(GameType) { AnimationManager::Open("LiveShop"); }

bool ResourceShops::IsShopOpen(GameType) const {
  return AnimationManager::IsOpen("GemsShop") || AnimationManager::IsOpen("LiveShop");
}

void ResourceShops::StartPurchase(GameType, const std::string& productId) {
  kelvra::Log::Write("Store purchase not available here: " + productId);
  AnimationManager::ShowMessage("The store is not available on this device.");
}

ResourceShops& ResourceShops::Get() { return installed ? *installed : StandIn(); }
ResourceShops& ResourceShops::InLevel() { return StandIn(); }
void ResourceShops::Install(ResourceShops* shops) { installed = shops; }

}  // namespace KelvraMatch
