/*
 * Builds the boost shop and runs it from opening to purchase. Show stores the filter and the
 * opener, then SwitchPage and UpdateItems turn the configured offers into rows. A click on a row
 * goes through ShowBuyConfirmation, which stores selectedItem and offers either the purchase or
 * the way to the coin shop; BuyItem then spends the coins and adds the boost once that has
 * succeeded. Both server steps answer through callbacks, which may arrive after the shop is gone.
 * Most node and widget pointers are checked before use, so a partly wired shop still works.
 */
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

// Rows are placed by index alone: index 2 becomes "Item3" at y = 208. Each panel is 94 high, which
// leaves a gap of 10 before the next.
ShopItemComponent& MakeRow(kelvra::Node& list, int index) {
  kelvra::Node& row = Theme::Panel(list, "Item" + std::to_string(index + 1),
                                   {0, kRowHeight * static_cast<float>(index), 580, kRowHeight - 10},
                                   Theme::PanelStyle::Cream);
  auto& button = row.AddComponent<kelvra::Button>();
  auto& icon = Theme::Image(row, "Icon", ShopSprites::Boost(BoostType::None), {14, 7, 80, 80});
  auto& count = Theme::Label(row, "Count", "", {110, 8, 250, 78}, Theme::kBodyPx, Theme::kTextDark,
                             kelvra::TextAlign::Left);
  Theme::Image(row, "Coin", ShopSprites::Coin(), {392, 17, 60, 60});
  auto& price = Theme::Label(row, "Price", "", {456, 8, 112, 78}, Theme::kHeadingPx, Theme::kTextDark,
                             kelvra::TextAlign::Left);
  // Added after the Button, so that OnCreate can find the button on the row even if it runs before
  // the fields below are set.
  auto& item = row.AddComponent<ShopItemComponent>();
  item.skillImage = &icon;
  item.countText = &count;
  item.priceText = &price;
  item.button = &button;
  return item;
}
}  // namespace

// ---------------------------------------------------------------- ShopItemComponent

void ShopItemComponent::OnCreate() {
  if (!button) button = node().GetComponent<kelvra::Button>();
}

// Runs again whenever UpdateItems reuses the row, so everything that depends on the offer must be
// set here.
void ShopItemComponent::Init(const ShopItem& skill, std::function<void(const ShopItem&)> onClick) {
  item_ = skill;
  if (skillImage) skillImage->SetSprite(InventoryUI::GetSkillIcon(skill.type));
  // An unlimited grant shows its description instead of a number. An offer without a setting falls
  // back to the count, for example "x 5".
  const SkillSetting* setting = skill.GetSkillSetting();
  if (countText)
    countText->SetText("x " + (setting && setting->IsUnlimitedPlay() ? skill.description : std::to_string(skill.count)));
  if (priceText) priceText->SetText(std::to_string(skill.price));
  if (!button) button = node().GetComponent<kelvra::Button>();
  if (button) {
    // The handler reads item_ at the time of the click, so it passes on the offer the row
    // currently shows.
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
  kelvra::Node& window = ShopLayout::ModalWindow(root, "Shop", "Shop", ShopLayout::kTallWindow, kShopOrder);
  window.SetLocalPosition(window.localPosition() + kelvra::Vec2{0, 56});  // clear of the bar
  auto& inGame = Theme::Button(window, "InGameButton", "Boosts", {40, 96, 270, 96}, Theme::ButtonStyle::Blue);
  auto& premium = Theme::Button(window, "PremiumButton", "Premium", {330, 96, 270, 96}, Theme::ButtonStyle::Orange);
  kelvra::Node& inGameTab = TabMark(inGame.node(), 270);
  kelvra::Node& premiumTab = TabMark(premium.node(), 270);
  // Room for seven rows: 214 + 7 * 104 = 942, just above the Back button at 950. More offers than
  // that on one page would run into it.
  kelvra::Node& list = ShopLayout::Group(window, "List", {30, 214, 580, kRowHeight * 7});
  auto& back = Theme::Button(window, "Back", "Back", {220, 950, 200, 70}, Theme::ButtonStyle::Red);

  kelvra::Node& popupWindow = ShopLayout::ModalWindow(root, "Popup", "Buy", ShopLayout::kPopup, kPopupOrder);
  auto& text = Theme::Label(popupWindow, "Text", "", {40, 100, 520, 150});
  auto& yes = Theme::Button(popupWindow, "Yes", "0", {170, 270, 260, 96});
  Theme::Image(yes.node(), "Coin", ShopSprites::Coin(), {16, 16, 56, 56});
  // Shares its place with Yes; ShowBuyConfirmation shows exactly one of the two.
  auto& shop = Theme::Button(popupWindow, "Shop", "Get coins", {150, 270, 300, 96}, Theme::ButtonStyle::Orange);
  auto& no = Theme::Button(popupWindow, "No", "Close", {200, 400, 200, 70}, Theme::ButtonStyle::Red);

  auto& ui = root.AddComponent<ShopUI>();
  ui.itemTemplate = MakeRow;
  ui.listParent = &list;
  ui.inGameButton = &inGame;
  ui.premiumButton = &premium;
  ui.inGameTab = &inGameTab;
  ui.premiumTab = &premiumTab;
  ui.backButton = &back;
  // ModalWindow returns the inner panel. The parent is stored because it also holds the dim layer,
  // which has to appear and vanish with the panel.
  ui.window = window.parent();
  ui.popup = popupWindow.parent();
  ui.popupText = &text;
  ui.popupYesButton = &yes;
  ui.popupShopButton = &shop;
  ui.popupNoButton = &no;
  ui.resourcesUI = bar;
  return ui;
}

void ShopUI::OnCreate() {
  instance_ = this;
  // Skips buttons that were not set and keeps each subscription until OnDestroy, since the
  // handlers capture this.
  auto bind = [this](kelvra::Button* button, std::function<void()> action) {
    if (button) subscriptions_.push_back(button->onClick.Connect(std::move(action)));
  };
  bind(inGameButton, [this] { SwitchPage(SkillCategory::InGame); });
  bind(premiumButton, [this] { SwitchPage(SkillCategory::Premium); });
  // When closing, Show ignores the sender, category and filter, so these values are only fillers.
  bind(backButton, [this] { Show(false, nullptr, SkillCategory::Premium, BoostType::None); });
  bind(popupYesButton, [this] { BuyItem(); });
  bind(popupNoButton, [this] { CloseConfirmation(); });
  bind(popupShopButton, [this] {
    if (resourcesUI) resourcesUI->ToggleCoinShop(true);
  });
}

void ShopUI::OnDestroy() {
  subscriptions_.clear();
  // Leaves the pointer alone if another ShopUI has registered itself in the meantime.
  if (instance_ == this) instance_ = nullptr;
}

bool ShopUI::IsOpen() const { return window && window->activeSelf(); }

// Opening hides the window that asked for the shop, and closing brings it back. The popup is
// closed along with the shop, so it can't be left standing alone.
void ShopUI::Show(bool isShow, kelvra::Node* sender, SkillCategory category, BoostType filter) {
  if (isShow) {
    // Must be set before SwitchPage, whose UpdateItems call reads it.
    filterItem = filter;
    lastOpenedUI = sender ? sender->Handle() : kelvra::NodeHandle();
    SwitchPage(category);
  }
  if (window) window->SetActive(isShow);
  if (!isShow && popup) popup->SetActive(false);
  if (resourcesUI) resourcesUI->Show(isShow, false, true);
  // The handle is resolved on use, so an opener destroyed while the shop was open is skipped.
  if (kelvra::Node* opener = lastOpenedUI.Get()) opener->SetActive(!isShow);
}

void ShopUI::SwitchPage(SkillCategory category) {
  currentCategory = category;
  if (inGameTab) inGameTab->SetActive(category == SkillCategory::InGame);
  if (premiumTab) premiumTab->SetActive(category == SkillCategory::Premium);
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

// Includes rows that are currently hidden, because only the component is checked.
std::vector<ShopItemComponent*> ShopUI::Rows() const {
  std::vector<ShopItemComponent*> rows;
  if (!listParent) return rows;
  for (const auto& child : listParent->children())
    if (auto* row = child->GetComponent<ShopItemComponent>()) rows.push_back(row);
  return rows;
}

// Reuses rows instead of rebuilding them. With 5 rows and 3 offers, rows 0 to 2 are refilled and 3
// and 4 hidden; with 2 rows and 4 offers, two more are made. This relies on the list having no
// children but rows, since the child index is also the offer index.
void ShopUI::UpdateItems() {
  if (!listParent) return;
  const std::vector<ShopItem> offers = GetSkills(currentCategory, filterItem);
  const std::size_t existing = listParent->ChildCount();
  const std::size_t count = std::max(existing, offers.size());
  for (std::size_t i = 0; i < count; ++i) {
    kelvra::Node* rowNode = listParent->Child(i);
    if (!rowNode) {
      if (!itemTemplate) break;
      rowNode = &itemTemplate(*listParent, static_cast<int>(i)).node();
    }
    const bool shown = i < offers.size();
    rowNode->SetActive(shown);
    if (!shown) continue;
    if (auto* row = rowNode->GetComponent<ShopItemComponent>())
      row->Init(offers[i], [this](const ShopItem& item) { ShowBuyConfirmation(item); });
  }
}

// Stores the offer even when coins are lacking, but Yes is then hidden, so BuyItem can't be
// reached from the popup.
void ShopUI::ShowBuyConfirmation(const ShopItem& item) {
  selectedItem = item;
  if (popup) popup->SetActive(true);
  if (resourcesUI) resourcesUI->Show(false, false, true);
  // Having exactly the price is enough: 100 coins buy an offer of 100, 99 lead to the coin shop
  // button.
  const bool lacking = SaveManager::coin < item.price;
  if (popupYesButton) popupYesButton->node().SetActive(!lacking);
  if (popupShopButton) popupShopButton->node().SetActive(lacking);
  if (lacking) {
    if (popupText) popupText->SetText("You dont have enough coin!");
    return;
  }
  const SkillSetting* setting = item.GetSkillSetting();
  if (popupText) popupText->SetText("Do you want to buy " + (setting ? setting->name : std::string()) + "?");
  if (kelvra::Text* label = TextOf(popupYesButton)) label->SetText(std::to_string(item.price));
}

void ShopUI::CloseConfirmation() {
  if (popup) popup->SetActive(false);
  // The bar was hidden for the popup and returns only if the shop itself is still open.
  if (resourcesUI && IsOpen()) resourcesUI->Show(true, false, true);
}

void ShopUI::BuyItem() {
  if (!selectedItem) return;
  // A copy, because selectedItem can change before the server answers.
  const ShopItem item = *selectedItem;
  WaitingScreenUI::ShowIfPresent(true);
  // The callbacks test this handle before touching any member, as the shop may be destroyed while
  // a request is running.
  const kelvra::NodeHandle self = node().Handle();
  Connection::UseCoin(item.price, std::string(BoostTypeName(item.type)) + "_" + std::to_string(item.count),
                      [this, self, item](const TransactionResult& result) {
                        // No boost is added when spending fails. With an empty description the
                        // question stays as it was.
                        if (!result.Succeeded()) {
                          // The confirmation stays open and says why.
                          if (self.Alive() && popupText && !result.description.empty())
                            popupText->SetText(result.description);
                          return;
                        }
                        // Runs even if the shop is gone by now: the coins are spent, so the boost
                        // has to be added. It uses only the captured copy of the offer.
                        SaveManager::AddSkill(item.type, item.count, [this, self](const std::string&) {
                          if (self.Alive()) {
                            if (popup) popup->SetActive(false);
                            if (resourcesUI) resourcesUI->Show(true, false, true);
                          }
                          // Outside the Alive check, so the waiting screen also goes away when the
                          // shop no longer exists.
                          WaitingScreenUI::ShowIfPresent(false);
                        });
                      });
}

}  // namespace KelvraMatch
