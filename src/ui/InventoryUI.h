#pragma once
#include <optional>
#include <string>
#include <vector>

#include "common/BoostType.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/core/Singleton.h"
#include "online/GameConfigData.h"

namespace kelvra {
class Button;
class Node;
class Text;
}  // namespace kelvra

namespace KelvraMatch {

class ResourcesUI;
class ShopUI;

// The boosts the player owns in 16 slots on two tabs (in-level boosts, premium boosts), with the
// selected boost's description; a premium boost (an unlimited-play grant) is used from here
// after a confirmation. Reached through Instance().
//
// Nodes (Build): "InventoryUI/Inventory/Window/{InGameButton,PremiumButton,ShopButton,UseButton,Back,Desc}",
// ".../Slots/Slot<i>/{Icon,Count,Selected}", "InventoryUI/Popup/Window/{Text,Yes,No}".
class InventoryUI : public kelvra::Behaviour, public kelvra::Singleton<InventoryUI> {
 public:
  static constexpr int kSlots = 16;

  struct SkillIcon {
    BoostType type = BoostType::None;
    std::string icon;  // sprite name
  };
  struct SkillList {
    SkillItem skill;
    const SkillSetting* setting = nullptr;
    kelvra::Node* obj = nullptr;  // the slot
  };

  static InventoryUI& Build(kelvra::Node& parent, ResourcesUI* bar, ShopUI* shop);

  // The icon sprite of a boost type: this inventory's entry, else the generated picture.
  static std::string GetSkillIcon(BoostType type);

  void Open();  // shows the window (the scene's control for it)
  bool IsOpen() const;
  void SwitchPage(SkillCategory category);
  void UpdateItems();
  static std::vector<SkillItem> GetSkills(SkillCategory category);
  void UpdateSelectedItem(std::optional<std::size_t> index);
  void ShowUseConfirmation();
  void UseItem();
  void Back();

  const std::vector<SkillList>& allSkills() const { return allSkills_; }
  SkillCategory currentCategory() const { return currentCategory_; }
  std::optional<std::size_t> lastSelectedItem() const { return lastSelectedItem_; }  // into allSkills

 protected:
  void OnCreate() override;
  void OnDestroy() override;

 private:
  // The inventory's controls, filled in by Build.
  struct Nodes {
    kelvra::Node* window = nullptr;      // what Open and Back show and hide
    kelvra::Node* listParent = nullptr;  // exactly 16 slots
    kelvra::Button* inGameButton = nullptr;
    kelvra::Button* premiumButton = nullptr;
    kelvra::Node* inGameTab = nullptr;
    kelvra::Node* premiumTab = nullptr;
    kelvra::Button* shopButton = nullptr;
    kelvra::Button* useButton = nullptr;
    kelvra::Button* backButton = nullptr;
    kelvra::Text* descText = nullptr;
    kelvra::Node* popup = nullptr;
    kelvra::Text* popupText = nullptr;
    kelvra::Button* popupYesButton = nullptr;
    kelvra::Button* popupNoButton = nullptr;
  };

  void AddItem(SkillList skill);
  void UpdateItemUI(const SkillList* skill, kelvra::Node& listItem);

  Nodes ui_;
  std::vector<SkillIcon> skillIcons_;
  ShopUI* shopUI_ = nullptr;
  ResourcesUI* resourcesUI_ = nullptr;

  std::vector<SkillList> allSkills_;
  SkillCategory currentCategory_ = SkillCategory::InGame;
  std::optional<std::size_t> lastSelectedItem_;
  std::vector<kelvra::Subscription> subscriptions_;
  std::vector<kelvra::Subscription> slotClicks_;
};

}  // namespace KelvraMatch
