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

kelvra::Node& TabMark(kelvra::Node& button, float width) {
  kelvra::Node& mark = ShopLayout::Group(button, "Tab", {10, 84, width - 20, 12});
  mark.AddComponent<kelvra::Image>().SetColor(Theme::kAccent);
  return mark;
}

template <typename T>
T* ChildComponent(kelvra::Node& node, const char* name) {
  kelvra::Node* child = node.Find(name);
  return child ? child->GetComponent<T>() : nullptr;
}
}  // namespace

InventoryUI* InventoryUI::Instance() {
  if (instance_) return instance_;
  if (!kelvra::Engine::TryInstance()) return nullptr;
  return kelvra::Engine::Instance().Root().GetComponentInChildren<InventoryUI>(true);
}

std::string InventoryUI::GetSkillIcon(BoostType type) {
  if (InventoryUI* inventory = Instance())
    for (const SkillIcon& icon : inventory->skillIcons)
      if (icon.type == type) return icon.icon;
  return ShopSprites::Boost(type);
}

InventoryUI& InventoryUI::Build(kelvra::Node& parent, ResourcesUI* bar, ShopUI* shop) {
  kelvra::ActivationScope scope;  // the behaviours start once their settings are filled in
  kelvra::Node& root = parent.AddChild("InventoryUI");
  kelvra::Layout::Stretch(root);
  kelvra::Node& window = ShopLayout::ModalWindow(root, "Inventory", "Inventory", ShopLayout::kTallWindow, kInventoryOrder);
  window.SetLocalPosition(window.localPosition() + kelvra::Vec2{0, 56});  // clear of the bar
  auto& inGame = Theme::Button(window, "InGameButton", "Boosts", {40, 96, 270, 96}, Theme::ButtonStyle::Blue);
  auto& premium = Theme::Button(window, "PremiumButton", "Premium", {330, 96, 270, 96}, Theme::ButtonStyle::Orange);
  kelvra::Node& inGameTab = TabMark(inGame.node(), 270);
  kelvra::Node& premiumTab = TabMark(premium.node(), 270);
  kelvra::Node& slots = ShopLayout::Group(window, "Slots", {56, 210, kSlot * 4, kSlot * 4});
  for (int i = 0; i < kSlots; ++i) {
    const float x = kSlot * static_cast<float>(i % 4), y = kSlot * static_cast<float>(i / 4);
    kelvra::Node& slot = Theme::Panel(slots, "Slot" + std::to_string(i + 1), {x + 4, y + 4, kSlot - 8, kSlot - 8},
                                      Theme::PanelStyle::Cream);
    slot.AddComponent<kelvra::Button>();
    Theme::Image(slot, "Icon", ShopSprites::Boost(BoostType::None), {14, 10, 96, 96});
    Theme::Title(slot, "Count", "", {56, 70, 64, 50}, Theme::kBodyPx);
    Theme::Image(slot, "Selected", ShopSprites::Check(), {84, -8, 44, 44}).node().SetActive(false);
  }
  auto& desc = Theme::Label(window, "Desc", "", {40, 770, 560, 100});
  auto& shopButton = Theme::Button(window, "ShopButton", "Shop", {30, 900, 190, 96}, Theme::ButtonStyle::Orange);
  auto& use = Theme::Button(window, "UseButton", "Use", {225, 900, 190, 96}, Theme::ButtonStyle::Green);
  auto& back = Theme::Button(window, "Back", "Back", {420, 900, 190, 96}, Theme::ButtonStyle::Red);

  kelvra::Node& popupWindow = ShopLayout::ModalWindow(root, "Popup", "Use", ShopLayout::kPopup, kPopupOrder);
  auto& text = Theme::Label(popupWindow, "Text", "", {40, 100, 520, 150});
  auto& yes = Theme::Button(popupWindow, "Yes", "Use", {170, 270, 260, 96});
  auto& no = Theme::Button(popupWindow, "No", "Close", {200, 400, 200, 70}, Theme::ButtonStyle::Red);

  auto& ui = root.AddComponent<InventoryUI>();
  ui.listParent = &slots;
  ui.inGameButton = &inGame;
  ui.premiumButton = &premium;
  ui.inGameTab = &inGameTab;
  ui.premiumTab = &premiumTab;
  ui.shopButton = &shopButton;
  ui.useButton = &use;
  ui.backButton = &back;
  ui.descText = &desc;
  ui.window = window.parent();
  ui.popup = popupWindow.parent();
  ui.popupText = &text;
  ui.popupYesButton = &yes;
  ui.popupNoButton = &no;
  for (BoostType type : {BoostType::ExtraMoves, BoostType::Stripes, BoostType::ExtraTime, BoostType::Bomb,
                         BoostType::Colorful_bomb, BoostType::Shovel, BoostType::SameColor,
                         BoostType::UnlimitedPlay15, BoostType::UnlimitedPlay30, BoostType::UnlimitedPlay60,
                         BoostType::UnlimitedPlay180, BoostType::UnlimitedPlay360, BoostType::UnlimitedPlay1440})
    ui.skillIcons.push_back({type, ShopSprites::Boost(type)});
  ui.shopUI = shop;
  ui.resourcesUI = bar;
  return ui;
}

void InventoryUI::OnCreate() {
  auto bind = [this](kelvra::Button* button, std::function<void()> action) {
    if (button) subscriptions_.push_back(button->onClick.Connect(std::move(action)));
  };
  bind(inGameButton, [this] { SwitchPage(SkillCategory::InGame); });
  bind(premiumButton, [this] { SwitchPage(SkillCategory::Premium); });
  bind(shopButton, [this] {
    if (shopUI) shopUI->Show(true, window, currentCategory, BoostType::None);
  });
  bind(useButton, [this] { ShowUseConfirmation(); });
  bind(backButton, [this] { Back(); });
  bind(popupYesButton, [this] { UseItem(); });
  bind(popupNoButton, [this] {
    if (popup) popup->SetActive(false);
    if (resourcesUI) resourcesUI->Show(true, true, false);
  });
  // A boost bought in the shop shows up at once when the shop closes over the inventory.
  subscriptions_.push_back(SaveManager::onSkillChanged.Connect([this] {
    if (IsOpen()) UpdateItems();
  }));
  instance_ = this;
}

void InventoryUI::OnDestroy() {
  subscriptions_.clear();
  slotClicks_.clear();
  if (instance_ == this) instance_ = nullptr;
}

bool InventoryUI::IsOpen() const { return window && window->activeSelf(); }

void InventoryUI::Open() {
  if (window) window->SetActive(true);
  SwitchPage(currentCategory);
  if (resourcesUI) resourcesUI->Show(true, true, false);
}

std::vector<SkillItem> InventoryUI::GetSkills(SkillCategory category) {
  std::vector<SkillItem> out;
  if (!SaveManager::skills || !GameConfigData::config) return out;
  for (const SkillItem& skill : *SaveManager::skills) {
    if (skill.count == 0) continue;
    const SkillSetting* setting = GameConfigData::config->GetSkillSetting(skill.boostType);
    if (setting && setting->category == category) out.push_back(skill);
  }
  return out;
}

void InventoryUI::UpdateItems() {
  const std::vector<SkillItem> skills = GetSkills(currentCategory);
  UpdateSelectedItem(std::nullopt);  // while the old entries still name their slots
  allSkills.clear();
  slotClicks_.clear();
  if (!listParent) return;
  for (int i = 0; i < kSlots; ++i) {
    kelvra::Node* slot = listParent->Child(static_cast<std::size_t>(i));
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
  if (useButton) useButton->interactable = currentCategory == SkillCategory::Premium && lastSelectedItem.has_value();
}

void InventoryUI::AddItem(SkillList skill) {
  UpdateItemUI(&skill, *skill.obj);
  const std::size_t index = allSkills.size();
  if (auto* button = skill.obj->GetComponent<kelvra::Button>())
    slotClicks_.push_back(button->onClick.Connect([this, index] { UpdateSelectedItem(index); }));
  allSkills.push_back(skill);
}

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
  if (lastSelectedItem && *lastSelectedItem < allSkills.size())
    if (kelvra::Node* marker = allSkills[*lastSelectedItem].obj->Find("Selected")) marker->SetActive(false);
  if (index && *index < allSkills.size()) {
    const SkillList& skill = allSkills[*index];
    if (kelvra::Node* marker = skill.obj->Find("Selected")) marker->SetActive(true);
    lastSelectedItem = index;
    if (descText) descText->SetText(skill.setting ? skill.setting->description : std::string());
  } else {
    lastSelectedItem.reset();
    if (descText) descText->SetText("");
  }
}

void InventoryUI::SwitchPage(SkillCategory category) {
  currentCategory = category;
  if (inGameTab) inGameTab->SetActive(category == SkillCategory::InGame);
  if (premiumTab) premiumTab->SetActive(category == SkillCategory::Premium);
  UpdateItems();
}

void InventoryUI::ShowUseConfirmation() {
  if (!lastSelectedItem || *lastSelectedItem >= allSkills.size()) return;
  const SkillList& skill = allSkills[*lastSelectedItem];
  if (popup) popup->SetActive(true);
  if (popupText) popupText->SetText("Do you want to use " + (skill.setting ? skill.setting->name : std::string()) + "?");
  if (resourcesUI) resourcesUI->Show(false, true, false);
}

void InventoryUI::UseItem() {
  if (!lastSelectedItem || *lastSelectedItem >= allSkills.size()) return;
  const kelvra::NodeHandle self = node().Handle();
  SkillItems::Use(allSkills[*lastSelectedItem].skill, [this, self] {
    if (!self.Alive()) return;
    UpdateItems();
    if (popup) popup->SetActive(false);
    if (resourcesUI) resourcesUI->Show(true, true, false);
  });
}

void InventoryUI::Back() {
  if (window) window->SetActive(false);
  if (resourcesUI) resourcesUI->Show(false, true, true);
}

}  // namespace KelvraMatch
