#pragma once
#include "play/ResourceShops.h"

namespace KelvraMatch {

// The shops seam of the level windows, served by the resources bar of each game type: its coin
// shop, its life shop and the store purchase. Without a bar of that type the level's stand-in
// windows serve.
class BarShops : public ResourceShops {
 public:
  // Installs the bars as the shops (once; the bars come and go with their scenes).
  static void InstallOnce();

  void OpenCoinShop(GameType type) override;
  void OpenLivesShop(GameType type) override;
  bool IsShopOpen(GameType type) const override;
  void StartPurchase(GameType type, const std::string& productId) override;
};

}  // namespace KelvraMatch
