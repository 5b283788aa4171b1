#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "common/BoostType.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Singleton.h"
#include "engine/core/Event.h"

namespace kelvra {
class Button;
class Node;
}  // namespace kelvra

namespace KelvraMatch {

class AnimationManager;

// The in-level boost shop "BoostShop": three packs of one boost for coins, opened from a boost
// icon during play. Nodes: "BoostShop/Image/{Icon,Description,Close}",
// "BoostShop/Image/BuyBoost<n>/{Count,Price}" for n = 1..3. A level window like the others (built
// under "CanvasGlobal" in a level scene): its AnimationManager opens and closes it, pauses a timed
// level while it is open and buys a pack (BuyBoost).
class BoostShop : public kelvra::Behaviour, public kelvra::Singleton<BoostShop> {
 public:
  struct BoostProduct {
    BoostType type = BoostType::None;
    std::string icon;
    std::string description;
    std::array<int, 3> count{};
    std::array<int, 3> GemPrices{};
  };

  BoostType boostType = BoostType::None;
  std::vector<BoostProduct> boostProducts;
  // How a pack is bought (type, price, count): by default the window controller's BuyBoost (a coin
  // spend "BuyBoost_<type>"; on success the boosts go to the inventory and the window closes).
  std::function<void(BoostType, int price, int count)> buy;

  static BoostShop& Build(kelvra::Node& parent);

  void SetBoost(BoostType _boostType);
  void BuyBoost(kelvra::Node& button);
  void Close();
  bool IsOpen() const;

 protected:
  void OnCreate() override;
  void OnDestroy() override;

 private:
  AnimationManager* Controller() const;
  kelvra::Node* window_ = nullptr;
  std::vector<kelvra::Subscription> subscriptions_;
};

}  // namespace KelvraMatch
