#pragma once
#include <string>

#include "common/GameType.h"

namespace KelvraMatch {

// The shops of the resources bar, one set per game type: the coin shop (coin packs bought in the
// phone store) and the lives shop. Every window that needs a shop opens it through here, so the
// resources bar only has to install itself: `ResourceShops::Install(&myShops)`.
// Until one is installed the in-level windows "GemsShop" and "LiveShop" stand in; during a level
// the windows open those (InLevel()) in any case.
class ResourceShops {
 public:
  virtual ~ResourceShops() = default;
  virtual void OpenCoinShop(GameType type);
  virtual void OpenLivesShop(GameType type);
  virtual bool IsShopOpen(GameType type) const;
  // Starts the store purchase of a coin pack (the store's product id).
  virtual void StartPurchase(GameType type, const std::string& productId);

  static ResourceShops& Get();
  static void Install(ResourceShops* shops);  // nullptr: back to the stand-ins
  // The level's own shop windows ("GemsShop", "LiveShop"), whatever is installed.
  static ResourceShops& InLevel();
};

}  // namespace KelvraMatch
