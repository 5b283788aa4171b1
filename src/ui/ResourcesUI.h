#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "common/GameType.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "player/LifeManager.h"

namespace kelvra {
class Button;
class Node;
class Text;
}  // namespace kelvra

namespace KelvraMatch {

class Toast;

// The resources bar of one game type: the coin balance and the lives of that type with the
// countdown to the next life (in the campaign, "---" and the time left of an unlimited-play
// grant instead). It carries the life shop (a refill of both pools for restoreLifeCost coins)
// and the coin shop (coin packs bought in the phone's store). Other windows reach a bar through
// GetInstance(type).
//
// Nodes (Build): "<name>/Bar/LifeGroup/LifePanel/LifeText", ".../CountdownText",
// ".../LifePanel/OpenLifeShop", "<name>/Bar/CoinGroup/CoinPanel/CoinText", ".../OpenCoinShop";
// "<name>/LifeShop/Window/{BuyLife,Close}"; "<name>/CoinShop/Window/Pack<i>/{Count,Buy}", ".../Close";
// "<name>/Bought" (the confirmation of a purchase).
class ResourcesUI : public kelvra::Behaviour {
 public:
  struct CoinShopSetting {
    std::string id;                    // the store's product id; matches an iapSettings id
    kelvra::Text* countText = nullptr;
    kelvra::Button* buyButton = nullptr;  // its child "Text" shows the price
  };

  static constexpr int restoreLifeCost = 25;
  // The coin packs a bar offers, by product id (they match the configuration's iapSettings).
  static const std::vector<std::string>& DefaultProductIds();

  // The first registered bar of the type, or nullptr.
  static ResourcesUI* GetInstance(GameType type);
  // A bar with both shops under parent, in the shared look, at the top of the screen.
  static ResourcesUI& Build(kelvra::Node& parent, GameType type, const std::string& name = "ResourcesUI");

  void Show(bool isShow, bool showLife, bool showCoin);
  void ToggleLifeInfo(bool isActive);
  void ToggleCoinInfo(bool isActive);
  void ToggleLifeShop(bool isActive);
  void ToggleCoinShop(bool isActive);
  bool IsAnyShopActive() const;
  bool IsShown() const;  // the bar itself (not its shops)
  void BuyLife();
  void BuyCoin(const CoinShopSetting& shopSetting);
  void UpdateLifeText();

  void OnCoinChanged();
  void OnLifeChanged(GameType type, int amount);
  void OnTimeChanged(GameType type, LifeManager::Seconds timeLeft);
  void OnUnlimitedPlayChanged();
  void OnPurchaseSucceed(const std::string& id);

  // Whole hours, minutes and seconds without leading zeros: "2:5:9", "0:59:59".
  static std::string FormatGrantTime(std::chrono::duration<double> timeLeft);
  // The whole seconds left of the held grant (0 without one).
  static long long GrantSecondsLeft();

  GameType gameType() const { return gameType_; }
  bool isUnlimitedPlay() const { return isUnlimitedPlay_; }
  const std::vector<CoinShopSetting>& coinShopSetting() const { return coinShopSetting_; }

 protected:
  void OnCreate() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  // The bar's controls, filled in by Build.
  struct Nodes {
    kelvra::Node* bar = nullptr;  // what Show hides and shows (the node's child "Bar")
    kelvra::Text* lifeText = nullptr;
    kelvra::Text* countdownText = nullptr;
    kelvra::Text* coinText = nullptr;
    kelvra::Button* openLifeShopButton = nullptr;
    kelvra::Button* openCoinShopButton = nullptr;
    kelvra::Node* lifeShop = nullptr;
    kelvra::Button* buyLifeButton = nullptr;
    kelvra::Button* closeLifeShopButton = nullptr;
    kelvra::Node* coinShop = nullptr;
    kelvra::Button* closeCoinShopButton = nullptr;
  };

  int PoolLives() const;
  // Fills the packs' coin amounts and prices (the configuration and the store may arrive after
  // the bar was made, so this runs again whenever the coin shop opens).
  void RefreshPacks();

  static inline std::vector<ResourcesUI*> instances_;
  Nodes ui_;
  GameType gameType_ = GameType::Tournament;
  std::vector<CoinShopSetting> coinShopSetting_;
  Toast* toast_ = nullptr;  // "+550 coins!", "Lives refilled!"
  bool isUnlimitedPlay_ = false;
  float unlimitedPlayUpdateTime_ = 0;
  long long shownGrantSec_ = 0;  // the grant's whole seconds left as the countdown shows them
  std::vector<kelvra::Subscription> subscriptions_;
};

}  // namespace KelvraMatch
