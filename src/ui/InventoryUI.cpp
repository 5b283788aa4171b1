#include "ui/InventoryUI.h"

#include "common/Theme.h"
#include "engine/core/Engine.h"
#include "engine/core/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "player/SaveManager.h"
#include "player/SkillItem.h"
#include "ui/ResourcesUI.h"
#include "ui/ShopLayout.h"
#include "ui/ShopSprites.h"
#include "ui/ShopUI.h"

namespace KelvraMatch {

namespace {
constexpr int kInventoryOrder = 680;  // above the menus, below the boost shop
constexpr int kPopupOrder = 760;
constexpr float kSlot = 132;

// The strip lies along the bottom edge of a 96-high button (84 + 12) with 10 units free on each
// side, so a 270-wide button gets a 250-wide mark.
kelvra::Node& TabMark(kelvra::Node& button, float width) {
  kelvra::Node& mark = ShopLayout::Group(button, "Tab", {10, 84, width - 20, 12});
  mark.AddComponent<kelvra::Image>().SetColor(Theme::kAccent);
  return mark;
}

// Both a missing child and a missing component give nullptr.
template <typename T>
T* ChildComponent(kelvra::Node& node, const char* name) {
  kelvra::Node* child = node.Find(name);
  return child ? child->GetComponent<T>() : nullptr;
}
}  // namespace

std::string InventoryUI::GetSkillIcon(BoostType type) {
  if (InventoryUI* inventory = TryInstance())
    for (const SkillIcon& icon : inventory->skillIcons_)
      if (icon.type == type) return icon.icon;
  return ShopSprites::Boost(type);
}

InventoryUI& InventoryUI::Build(kelvra::Node& parent, ResourcesUI* bar, ShopUI* shop) {
  kelvra::ActivationScope scope;  // the behaviours start once their settings are filled in
  kelvra::Node& root = parent.AddChild("InventoryUI");
  kelvra::Layout::Stretch(root);
  auto& ui = root.AddComponent<InventoryUI>();
  Nodes& n = ui.ui_;
  ui.shopUI_ = shop;
  ui.resourcesUI_ = bar;
  kelvra::Node& window = ShopLayout::ModalWindow(root, "Inventory", "Inventory", ShopLayout::kTallWindow, kInventoryOrder);
  window.SetLocalPosition(window.localPosition() + kelvra::Vec2{0, 56});  // clear of the bar
  n.window = window.parent();
  n.inGameButton =
      &Theme::Button(window, "InGameButton", "Boosts", {40, 96, 270, 96}, Theme::ButtonStyle::Blue);
  n.premiumButton =
      &Theme::Button(window, "PremiumButton", "Premium", {330, 96, 270, 96}, Theme::ButtonStyle::Orange);
  n.inGameTab = &TabMark(n.inGameButton->node(), 270);
  n.premiumTab = &TabMark(n.premiumButton->node(), 270);
  n.listParent = &ShopLayout::Group(window, "Slots", {56, 210, kSlot * 4, kSlot * 4});
  for (int i = 0; i < kSlots; ++i) {
    const float x = kSlot * static_cast<float>(i % 4), y = kSlot * static_cast<float>(i / 4);
    kelvra::Node& slot = Theme::Panel(*n.listParent, "Slot" + std::to_string(i + 1),
                                      {x + 4, y + 4, kSlot - 8, kSlot - 8}, Theme::PanelStyle::Cream);
    slot.AddComponent<kelvra::Button>();
    Theme::Image(slot, "Icon", ShopSprites::Boost(BoostType::None), {14, 10, 96, 96});
    Theme::Title(slot, "Count", "", {56, 70, 64, 50}, Theme::kBodyPx);
    Theme::Image(slot, "Selected", ShopSprites::Check(), {84, -8, 44, 44}).node().SetActive(false);
  }
  n.descText = &Theme::Label(window, "Desc", "", {40, 770, 560, 100});
  n.shopButton = &Theme::Button(window, "ShopButton", "Shop", {30, 900, 190, 96}, Theme::ButtonStyle::Orange);
  n.useButton = &Theme::Button(window, "UseButton", "Use", {225, 900, 190, 96}, Theme::ButtonStyle::Green);
  n.backButton = &Theme::Button(window, "Back", "Back", {420, 900, 190, 96}, Theme::ButtonStyle::Red);

  kelvra::Node& popupWindow = ShopLayout::ModalWindow(root, "Popup", "Use", ShopLayout::kPopup, kPopupOrder);
  n.popup = popupWindow.parent();
  n.popupText = &Theme::Label(popupWindow, "Text", "", {40, 100, 520, 150});
  n.popupYesButton = &Theme::Button(popupWindow, "Yes", "Use", {170, 270, 260, 96});
  n.popupNoButton = &Theme::Button(popupWindow, "No", "Close", {200, 393, 200, 84}, Theme::ButtonStyle::Red);
  for (BoostType type : {BoostType::ExtraMoves, BoostType::Stripes, BoostType::ExtraTime, BoostType::Bomb,
                         BoostType::Colorful_bomb, BoostType::Shovel, BoostType::SameColor,
                         BoostType::UnlimitedPlay15, BoostType::UnlimitedPlay30, BoostType::UnlimitedPlay60,
                         BoostType::UnlimitedPlay180, BoostType::UnlimitedPlay360, BoostType::UnlimitedPlay1440})
    ui.skillIcons_.push_back({type, ShopSprites::Boost(type)});
  return ui;
}

void InventoryUI::OnCreate() {
  auto bind = [this](kelvra::Button* button, std::function<void()> action) {
    if (button) subscriptions_.push_back(button->onClick.Connect(std::move(action)));
  };
  bind(ui_.inGameButton, [this] { SwitchPage(SkillCategory::InGame); });
  bind(ui_.premiumButton, [this] { SwitchPage(SkillCategory::Premium); });
  bind(ui_.shopButton, [this] {
    if (shopUI_) shopUI_->Show(true, ui_.window, currentCategory_, BoostType::None);
  });
  bind(ui_.useButton, [this] { ShowUseConfirmation(); });
  bind(ui_.backButton, [this] { Back(); });
  bind(ui_.popupYesButton, [this] { UseItem(); });
  bind(ui_.popupNoButton, [this] {
    if (ui_.popup) ui_.popup->SetActive(false);
    if (resourcesUI_) resourcesUI_->Show(true, true, false);
  });
  // A boost bought in the shop shows up at once when the shop closes over the inventory.
  subscriptions_.push_back(SaveManager::onSkillChanged.Connect([this] {
    if (IsOpen()) UpdateItems();
  }));
}

void InventoryUI::OnDestroy() {
  subscriptions_.clear();
  slotClicks_.clear();
}

bool InventoryUI::IsOpen() const { return ui_.window && ui_.window->activeSelf(); }

void InventoryUI::Open() {
  if (ui_.window) ui_.window->SetActive(true);
  SwitchPage(currentCategory_);
  if (resourcesUI_) resourcesUI_->Show(true, true, false);
}

// Returns copies in the order of the save store. With no store or no config loaded the result is
// empty and the page shows only blank slots.
std::vector<SkillItem> InventoryUI::GetSkills(SkillCategory category) {
  std::vector<SkillItem> out;
  if (!SaveManager::skills || !GameConfigData::config) return out;
  for (const SkillItem& skill : *SaveManager::skills) {
    if (skill.count == 0) continue;
    // A skill the config does not know belongs to no category and is left out of both pages.
    const SkillSetting* setting = GameConfigData::config->GetSkillSetting(skill.boostType);
    if (setting && setting->category == category) out.push_back(skill);
  }
  return out;
}

void InventoryUI::UpdateItems() {
  const std::vector<SkillItem> skills = GetSkills(currentCategory_);
  UpdateSelectedItem(std::nullopt);  // while the old entries still name their slots
  allSkills_.clear();
  slotClicks_.clear();
  if (!ui_.listParent) return;
  for (int i = 0; i < kSlots; ++i) {
    kelvra::Node* slot = ui_.listParent->Child(static_cast<std::size_t>(i));
    if (!slot) break;
    const bool filled = static_cast<std::size_t>(i) < skills.size();
    if (kelvra::Node* icon = slot->Find("Icon")) icon->SetActive(filled);
    if (filled) {
      AddItem({skills[static_cast<std::size_t>(i)],
               GameConfigData::config->GetSkillSetting(skills[static_cast<std::size_t>(i)].boostType), slot});
      if (i == 0) UpdateSelectedItem(0);
    } else {
      UpdateItemUI(nullptr, *slot);
    }
  }
  if (ui_.useButton)
    ui_.useButton->interactable = currentCategory_ == SkillCategory::Premium && lastSelectedItem_.has_value();
}

void InventoryUI::AddItem(SkillList skill) {
  UpdateItemUI(&skill, *skill.obj);
  const std::size_t index = allSkills_.size();
  if (auto* button = skill.obj->GetComponent<kelvra::Button>())
    slotClicks_.push_back(button->onClick.Connect([this, index] { UpdateSelectedItem(index); }));
  allSkills_.push_back(skill);
}

// A null skill blanks the slot: picture and count are hidden and the button stops reacting, so an
// empty slot cannot be selected.
void InventoryUI::UpdateItemUI(const SkillList* skill, kelvra::Node& listItem) {
  kelvra::Node* icon = listItem.Find("Icon");
  kelvra::Node* count = listItem.Find("Count");
  if (skill) {
    if (auto* image = ChildComponent<kelvra::Image>(listItem, "Icon"))
      image->SetSprite(GetSkillIcon(skill->setting ? skill->setting->type : skill->skill.boostType));
    if (auto* text = ChildComponent<kelvra::Text>(listItem, "Count")) text->SetText(std::to_string(skill->skill.count));
  }
  if (icon) icon->SetActive(skill != nullptr);
  if (count) count->SetActive(skill != nullptr);
  if (auto* button = listItem.GetComponent<kelvra::Button>()) button->interactable = skill != nullptr;
}

void InventoryUI::UpdateSelectedItem(std::optional<std::size_t> index) {
  if (lastSelectedItem_ && *lastSelectedItem_ < allSkills_.size())
    if (kelvra::Node* marker = allSkills_[*lastSelectedItem_].obj->Find("Selected")) marker->SetActive(false);
  if (index && *index < allSkills_.size()) {
    const SkillList& skill = allSkills_[*index];
    if (kelvra::Node* marker = skill.obj->Find("Selected")) marker->SetActive(true);
    lastSelectedItem_ = index;
    if (ui_.descText) ui_.descText->SetText(skill.setting ? skill.setting->description : std::string());
  } else {
    lastSelectedItem_.reset();
    if (ui_.descText) ui_.descText->SetText("");
  }
}

void InventoryUI::SwitchPage(SkillCategory category) {
  currentCategory_ = category;
  if (ui_.inGameTab) ui_.inGameTab->SetActive(category == SkillCategory::InGame);
  if (ui_.premiumTab) ui_.premiumTab->SetActive(category == SkillCategory::Premium);
  UpdateItems();
}

void InventoryUI::ShowUseConfirmation() {
  if (!lastSelectedItem_ || *lastSelectedItem_ >= allSkills_.size()) return;
  const SkillList& skill = allSkills_[*lastSelectedItem_];
  if (ui_.popup) ui_.popup->SetActive(true);
  if (ui_.popupText)
    ui_.popupText->SetText("Do you want to use " + (skill.setting ? skill.setting->name : std::string()) +
                           "?");
  if (resourcesUI_) resourcesUI_->Show(false, true, false);
}

void InventoryUI::UseItem() {
  if (!lastSelectedItem_ || *lastSelectedItem_ >= allSkills_.size()) return;
  const kelvra::NodeHandle self = node().Handle();
  SkillItems::Use(allSkills_[*lastSelectedItem_].skill, [this, self] {
    if (!self.Alive()) return;
    UpdateItems();
    if (ui_.popup) ui_.popup->SetActive(false);
    if (resourcesUI_) resourcesUI_->Show(true, true, false);
  });
}

void InventoryUI::Back() {
  if (ui_.window) ui_.window->SetActive(false);
  if (resourcesUI_) resourcesUI_->Show(false, true, true);
}

}  // namespace KelvraMatch
