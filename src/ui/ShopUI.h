#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/BoostType.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/core/Handle.h"
#include "engine/core/Singleton.h"
#include "online/GameConfigData.h"

namespace kelvra {
class Button;
class Image;
class Node;
class Text;
}  // namespace kelvra

namespace KelvraMatch {

class ResourcesUI;
class Toast;

// One offer row of the boost shop: the boost's icon, its name, "x <count>" (or the grant's
// description), what it does, the price and the row's button.
class ShopItemComponent : public kelvra::Behaviour {
 public:
  kelvra::Image* skillImage = nullptr;
  kelvra::Text* nameText = nullptr;
  kelvra::Text* countText = nullptr;
  kelvra::Text* descriptionText = nullptr;
  kelvra::Text* priceText = nullptr;
  kelvra::Button* button = nullptr;  // found on the row itself when not set

  void Init(const ShopItem& skill, std::function<void(const ShopItem&)> onClick);
  const ShopItem& item() const { return item_; }

 protected:
  void OnCreate() override;

 private:
  ShopItem item_;
  kelvra::Subscription click_;
};

// The boost shop: the configuration's offers (shopItems) on two tabs, in-level boosts and
// premium boosts (unlimited-play grants), optionally filtered to one boost type; each offer is
// bought after a confirmation, with coins spent on the server.
//
// Nodes (Build): "ShopUI/Shop/Window/{InGameButton,PremiumButton,Back}", ".../InGameButton/Tab",
// ".../List/Item<i>/{Icon,Name,Count,Description,Price}", "ShopUI/Popup/Window/{Text,Yes,Shop,No}",
// "ShopUI/Bought" (the confirmation of a purchase).
class ShopUI : public kelvra::Behaviour, public kelvra::Singleton<ShopUI> {
 public:
  static ShopUI& Build(kelvra::Node& parent, ResourcesUI* bar);

  void Show(bool isShow, kelvra::Node* sender, SkillCategory category, BoostType filter);
  void SwitchPage(SkillCategory category);
  void UpdateItems();
  static std::vector<ShopItem> GetSkills(SkillCategory category, BoostType filter);
  void ShowBuyConfirmation(const ShopItem& item);
  void BuyItem();
  void CloseConfirmation();
  bool IsOpen() const;
  std::vector<ShopItemComponent*> Rows() const;
  // The confirmation a bought offer shows for a moment ("You got Bomb x 3!").
  static std::string BoughtText(const ShopItem& item);
  Toast* toast() const { return toast_; }

  SkillCategory currentCategory() const { return currentCategory_; }
  BoostType filterItem() const { return filterItem_; }

 protected:
  void OnCreate() override;
  void OnDestroy() override;

 private:
  // The shop's controls, filled in by Build.
  struct Nodes {
    kelvra::Node* window = nullptr;  // what Show opens and closes
    kelvra::Node* listParent = nullptr;
    kelvra::Button* inGameButton = nullptr;
    kelvra::Button* premiumButton = nullptr;
    kelvra::Node* inGameTab = nullptr;
    kelvra::Node* premiumTab = nullptr;
    kelvra::Button* backButton = nullptr;
    kelvra::Node* popup = nullptr;
    kelvra::Text* popupText = nullptr;
    kelvra::Button* popupYesButton = nullptr;
    kelvra::Button* popupShopButton = nullptr;  // opens the coin shop of the bar
    kelvra::Button* popupNoButton = nullptr;
  };
  Nodes ui_;
  ResourcesUI* resourcesUI_ = nullptr;
  Toast* toast_ = nullptr;

  SkillCategory currentCategory_ = SkillCategory::InGame;
  std::optional<ShopItem> selectedItem_;
  BoostType filterItem_ = BoostType::None;
  kelvra::NodeHandle lastOpenedUI_;  // the window that opened the shop, or none
  std::vector<kelvra::Subscription> subscriptions_;
};

}  // namespace KelvraMatch
