#include "ui/ShopUI.h"

#include <algorithm>

#include "common/Theme.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "online/Connection.h"
#include "online/WaitingScreenUI.h"
#include "player/SaveManager.h"
#include "ui/InventoryUI.h"
#include "ui/ResourcesUI.h"
#include "ui/ShopLayout.h"
#include "ui/ShopSprites.h"
#include "ui/Toast.h"

namespace KelvraMatch {

namespace {
constexpr int kShopOrder = 700;   // above the menus and the bar
constexpr int kPopupOrder = 760;  // the confirmation above the shop, below the coin shop
constexpr float kRowHeight = 104;

// Gives null when the button, its "Text" child or the text component is missing, so callers need a
// single check.
kelvra::Text* TextOf(kelvra::Button* button) {
  if (!button) return nullptr;
  kelvra::Node* t = button->node().Find("Text");
  return t ? t->GetComponent<kelvra::Text>() : nullptr;
}

// A highlight bar under a tab button.
kelvra::Node& TabMark(kelvra::Node& button, float width) {
  // The bar is inset by 10 on both sides (250 wide under a 270 button) and ends at 84 + 12 = 96,
  // the button's lower edge.
  kelvra::Node& mark = ShopLayout::Group(button, "Tab", {10, 84, width - 20, 12});
  mark.AddComponent<kelvra::Image>().SetColor(Theme::kAccent);
  return mark;
}

ShopItemComponent& MakeRow(kelvra::Node& list, int index) {
  kelvra::Node& row = Theme::Panel(list, "Item" + std::to_string(index + 1),
                                   {0, kRowHeight * static_cast<float>(index), 580, kRowHeight - 10},
                                   Theme::PanelStyle::Cream);
  auto& button = row.AddComponent<kelvra::Button>();
  auto& icon = Theme::Image(row, "Icon", ShopSprites::Boost(BoostType::None), {14, 7, 80, 80});
  // The boost's name and how many, and beneath them what it does.
  // The two lines of what it does end above the row's border (at 22 px they sat on it).
  auto& name = Theme::Label(row, "Name", "", {104, 2, 186, 42}, Theme::kBodyPx, Theme::kTextDark,
                            kelvra::TextAlign::Left);
  auto& count = Theme::Label(row, "Count", "", {292, 2, 96, 42}, Theme::kBodyPx, Theme::kTextDark,
                             kelvra::TextAlign::Left);
  auto& desc = Theme::Label(row, "Description", "", {104, 42, 284, 42}, 19, Theme::kTextDark,
                            kelvra::TextAlign::Left);
  Theme::Image(row, "Coin", ShopSprites::Coin(), {392, 17, 60, 60});
  auto& price = Theme::Label(row, "Price", "", {456, 8, 112, 78}, Theme::kHeadingPx, Theme::kTextDark,
                             kelvra::TextAlign::Left);
  auto& item = row.AddComponent<ShopItemComponent>();
  item.skillImage = &icon;
  item.nameText = &name;
  item.countText = &count;
  item.descriptionText = &desc;
  item.priceText = &price;
  item.button = &button;
  return item;
}
}  // namespace

// ---------------------------------------------------------------- ShopItemComponent

void ShopItemComponent::OnCreate() {
  if (!button) button = node().GetComponent<kelvra::Button>();
}

void ShopItemComponent::Init(const ShopItem& skill, std::function<void(const ShopItem&)> onClick) {
  item_ = skill;
  if (skillImage) skillImage->SetSprite(InventoryUI::GetSkillIcon(skill.type));
  const SkillSetting* setting = skill.GetSkillSetting();
  if (countText)
    countText->SetText("x " + (setting && setting->IsUnlimitedPlay() ? skill.description : std::to_string(skill.count)));
  if (nameText) nameText->SetText(setting ? setting->name : std::string(BoostTypeName(skill.type)));
  if (descriptionText) descriptionText->SetText(setting ? setting->description : skill.description);
  if (priceText) priceText->SetText(std::to_string(skill.price));
  if (!button) button = node().GetComponent<kelvra::Button>();
  if (button) {
    click_ = button->onClick.Connect([this, onClick = std::move(onClick)] {
      if (onClick) onClick(item_);
    });
  }
}

// ---------------------------------------------------------------- ShopUI

ShopUI& ShopUI::Build(kelvra::Node& parent, ResourcesUI* bar) {
  kelvra::ActivationScope scope;  // the behaviours start once their settings are filled in
  kelvra::Node& root = parent.AddChild("ShopUI");
  kelvra::Layout::Stretch(root);
  auto& ui = root.AddComponent<ShopUI>();
  Nodes& n = ui.ui_;
  ui.resourcesUI_ = bar;
  kelvra::Node& window = ShopLayout::ModalWindow(root, "Shop", "Shop", ShopLayout::kTallWindow, kShopOrder);
  window.SetLocalPosition(window.localPosition() + kelvra::Vec2{0, 56});  // clear of the bar
  n.window = window.parent();
  n.inGameButton =
      &Theme::Button(window, "InGameButton", "Boosts", {40, 96, 270, 96}, Theme::ButtonStyle::Blue);
  n.premiumButton =
      &Theme::Button(window, "PremiumButton", "Premium", {330, 96, 270, 96}, Theme::ButtonStyle::Orange);
  n.inGameTab = &TabMark(n.inGameButton->node(), 270);
  n.premiumTab = &TabMark(n.premiumButton->node(), 270);
  n.listParent = &ShopLayout::Group(window, "List", {30, 214, 580, kRowHeight * 7});
  n.backButton = &Theme::Button(window, "Back", "Back", {220, 943, 200, 84}, Theme::ButtonStyle::Red);

  kelvra::Node& popupWindow = ShopLayout::ModalWindow(root, "Popup", "Buy", ShopLayout::kPopup, kPopupOrder);
  n.popup = popupWindow.parent();
  n.popupText = &Theme::Label(popupWindow, "Text", "", {40, 100, 520, 150});
  n.popupYesButton = &Theme::Button(popupWindow, "Yes", "0", {170, 270, 260, 96});
  Theme::Image(n.popupYesButton->node(), "Coin", ShopSprites::Coin(), {16, 16, 56, 56});
  n.popupShopButton =
      &Theme::Button(popupWindow, "Shop", "Get coins", {150, 270, 300, 96}, Theme::ButtonStyle::Orange);
  n.popupNoButton = &Theme::Button(popupWindow, "No", "Close", {200, 393, 200, 84}, Theme::ButtonStyle::Red);
  ui.toast_ = &Toast::Build(root, "Bought", 1060, kPopupOrder + 1);
  return ui;
}

void ShopUI::OnCreate() {
  auto bind = [this](kelvra::Button* button, std::function<void()> action) {
    if (button) subscriptions_.push_back(button->onClick.Connect(std::move(action)));
  };
  bind(ui_.inGameButton, [this] { SwitchPage(SkillCategory::InGame); });
  bind(ui_.premiumButton, [this] { SwitchPage(SkillCategory::Premium); });
  bind(ui_.backButton, [this] { Show(false, nullptr, SkillCategory::Premium, BoostType::None); });
  bind(ui_.popupYesButton, [this] { BuyItem(); });
  bind(ui_.popupNoButton, [this] { CloseConfirmation(); });
  bind(ui_.popupShopButton, [this] {
    if (resourcesUI_) resourcesUI_->ToggleCoinShop(true);
  });
  // Coins bought from a "not enough coins" confirmation: it offers the purchase now.
  subscriptions_.push_back(SaveManager::onCoinChanged.Connect([this] {
    if (selectedItem_ && ui_.popup && ui_.popup->activeSelf() && ui_.popupShopButton &&
        ui_.popupShopButton->node().activeSelf() && SaveManager::coin >= selectedItem_->price)
      ShowBuyConfirmation(*selectedItem_);
  }));
}

std::string ShopUI::BoughtText(const ShopItem& item) {
  const SkillSetting* setting = item.GetSkillSetting();
  const std::string name = setting ? setting->name : std::string(BoostTypeName(item.type));
  return "You got " + name + (item.count > 1 ? " x " + std::to_string(item.count) : std::string()) + "!";
}

void ShopUI::OnDestroy() { subscriptions_.clear(); }

bool ShopUI::IsOpen() const { return ui_.window && ui_.window->activeSelf(); }

void ShopUI::Show(bool isShow, kelvra::Node* sender, SkillCategory category, BoostType filter) {
  if (isShow) {
    filterItem_ = filter;
    lastOpenedUI_ = sender ? sender->Handle() : kelvra::NodeHandle();
    SwitchPage(category);
  }
  if (ui_.window) ui_.window->SetActive(isShow);
  if (!isShow && ui_.popup) ui_.popup->SetActive(false);
  if (resourcesUI_) resourcesUI_->Show(isShow, false, true);
  if (kelvra::Node* opener = lastOpenedUI_.Get()) opener->SetActive(!isShow);
}

void ShopUI::SwitchPage(SkillCategory category) {
  currentCategory_ = category;
  if (ui_.inGameTab) ui_.inGameTab->SetActive(category == SkillCategory::InGame);
  if (ui_.premiumTab) ui_.premiumTab->SetActive(category == SkillCategory::Premium);
  UpdateItems();
}

// Returns copies in configuration order, or an empty list without a configuration. BoostType::None
// means no filter.
std::vector<ShopItem> ShopUI::GetSkills(SkillCategory category, BoostType filter) {
  std::vector<ShopItem> out;
  if (!GameConfigData::config) return out;
  for (const ShopItem& item : GameConfigData::config->shopItems) {
    if (filter != BoostType::None && item.type != filter) continue;
    // The category belongs to the setting, so an offer without one appears on neither page.
    const SkillSetting* setting = item.GetSkillSetting();
    if (setting && setting->category == category) out.push_back(item);
  }
  return out;
}

std::vector<ShopItemComponent*> ShopUI::Rows() const {
  std::vector<ShopItemComponent*> rows;
  if (!ui_.listParent) return rows;
  for (const auto& child : ui_.listParent->children())
    if (auto* row = child->GetComponent<ShopItemComponent>()) rows.push_back(row);
  return rows;
}

void ShopUI::UpdateItems() {
  if (!ui_.listParent) return;
  const std::vector<ShopItem> offers = GetSkills(currentCategory_, filterItem_);
  const std::size_t existing = ui_.listParent->ChildCount();
  const std::size_t count = std::max(existing, offers.size());
  for (std::size_t i = 0; i < count; ++i) {
    kelvra::Node* rowNode = ui_.listParent->Child(i);
    if (!rowNode) rowNode = &MakeRow(*ui_.listParent, static_cast<int>(i)).node();
    const bool shown = i < offers.size();
    rowNode->SetActive(shown);
    if (!shown) continue;
    if (auto* row = rowNode->GetComponent<ShopItemComponent>())
      row->Init(offers[i], [this](const ShopItem& item) { ShowBuyConfirmation(item); });
  }
}

void ShopUI::ShowBuyConfirmation(const ShopItem& item) {
  selectedItem_ = item;
  if (ui_.popup) ui_.popup->SetActive(true);
  if (resourcesUI_) resourcesUI_->Show(false, false, true);
  const bool lacking = SaveManager::coin < item.price;
  if (ui_.popupYesButton) ui_.popupYesButton->node().SetActive(!lacking);
  if (ui_.popupShopButton) ui_.popupShopButton->node().SetActive(lacking);
  if (lacking) {
    if (ui_.popupText) ui_.popupText->SetText("You dont have enough coin!");
    return;
  }
  const SkillSetting* setting = item.GetSkillSetting();
  if (ui_.popupText)
    ui_.popupText->SetText("Do you want to buy " + (setting ? setting->name : std::string()) + "?");
  if (kelvra::Text* label = TextOf(ui_.popupYesButton)) label->SetText(std::to_string(item.price));
}

void ShopUI::CloseConfirmation() {
  if (ui_.popup) ui_.popup->SetActive(false);
  if (resourcesUI_ && IsOpen()) resourcesUI_->Show(true, false, true);
}

void ShopUI::BuyItem() {
  if (!selectedItem_) return;
  const ShopItem item = *selectedItem_;
  WaitingScreenUI::ShowIfPresent(true);
  const kelvra::NodeHandle self = node().Handle();
  Connection::UseCoin(item.price, std::string(BoostTypeName(item.type)) + "_" + std::to_string(item.count),
                      [this, self, item](const TransactionResult& result) {
                        if (!result.Succeeded()) {
                          // The confirmation stays open and says why.
                          if (self.Alive() && ui_.popupText && !result.description.empty())
                            ui_.popupText->SetText(result.description);
                          return;
                        }
                        SaveManager::AddSkill(item.type, item.count, [this, self, item](const std::string&) {
                          if (self.Alive()) {
                            if (ui_.popup) ui_.popup->SetActive(false);
                            if (resourcesUI_) resourcesUI_->Show(true, false, true);
                            if (toast_) toast_->Show(BoughtText(item));
                          }
                          WaitingScreenUI::ShowIfPresent(false);
                        });
                      });
}

}  // namespace KelvraMatch
