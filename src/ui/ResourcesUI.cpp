#include "ui/ResourcesUI.h"

#include <algorithm>
#include <cmath>

#include "common/Theme.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "online/Connection.h"
#include "online/GameConfigData.h"
#include "play/StoreIntegration.h"
#include "player/SaveManager.h"
#include "ui/BarShops.h"
#include "ui/LifesUI.h"
#include "ui/ShopLayout.h"
#include "ui/ShopSprites.h"
#include "ui/Toast.h"

namespace KelvraMatch {

namespace {
constexpr int kBarOrder = 790;   // above the menus and the boost shop, below the bar's own shops
constexpr int kShopOrder = 820;  // above the windows, below the waiting screen

// Null when the button, its "Text" child or that child's component is absent, so callers test the
// result.
kelvra::Text* TextOf(kelvra::Button* button) {
  if (!button) return nullptr;
  kelvra::Node* t = button->node().Find("Text");
  return t ? t->GetComponent<kelvra::Text>() : nullptr;
}
}  // namespace

const std::vector<std::string>& ResourcesUI::DefaultProductIds() {
  static const std::vector<std::string> ids = {
      "com.kelvra.match.coins_small", "com.kelvra.match.coins_medium", "com.kelvra.match.coins_large",
      "com.kelvra.match.coins_huge", "com.kelvra.match.coins_chest"};
  return ids;
}

ResourcesUI* ResourcesUI::GetInstance(GameType type) {
  for (ResourcesUI* bar : instances_)
    if (bar->gameType_ == type) return bar;
  return nullptr;
}

ResourcesUI& ResourcesUI::Build(kelvra::Node& parent, GameType type, const std::string& name) {
  kelvra::ActivationScope scope;  // the behaviours start once their settings are filled in
  kelvra::Node& root = parent.AddChild(name);
  kelvra::Layout::Stretch(root);
  auto& ui = root.AddComponent<ResourcesUI>();
  Nodes& n = ui.ui_;
  ui.gameType_ = type;

  // The bar: lives on the left, coins on the right.
  n.bar = &ShopLayout::Group(root, "Bar", {0, 0, 720, 120});
  n.bar->SetSortingOrder(kBarOrder);
  kelvra::Node& lifeGroup = ShopLayout::Group(*n.bar, "LifeGroup", {14, 14, 330, 92});
  kelvra::Node& lifePanel = Theme::Panel(lifeGroup, "LifePanel", {0, 0, 330, 92}, Theme::PanelStyle::Cream);
  Theme::Image(lifePanel, "Heart", ShopSprites::Heart(), {6, 6, 80, 80});
  n.lifeText = &Theme::Title(lifePanel, "LifeText", "5", {6, 8, 80, 70}, Theme::kHeadingPx);
  n.countdownText = &Theme::Label(lifePanel, "CountdownText", "Full", {90, 10, 160, 72}, Theme::kBodyPx);
  n.openLifeShopButton =
      &Theme::Button(lifePanel, "OpenLifeShop", "+", {256, 12, 68, 68}, Theme::ButtonStyle::Green);

  kelvra::Node& coinGroup = ShopLayout::Group(*n.bar, "CoinGroup", {376, 14, 330, 92});
  kelvra::Node& coinPanel = Theme::Panel(coinGroup, "CoinPanel", {0, 0, 330, 92}, Theme::PanelStyle::Cream);
  Theme::Image(coinPanel, "Coin", ShopSprites::Coin(), {8, 8, 76, 76});
  n.coinText = &Theme::Label(coinPanel, "CoinText", "0", {88, 10, 162, 72}, Theme::kHeadingPx);
  n.openCoinShopButton =
      &Theme::Button(coinPanel, "OpenCoinShop", "+", {256, 12, 68, 68}, Theme::ButtonStyle::Green);

  // The life shop: a refill of every pool.
  kelvra::Node& lifeWindow = ShopLayout::ModalWindow(root, "LifeShop", "Lives", ShopLayout::kMediumWindow, kShopOrder);
  n.lifeShop = lifeWindow.parent();
  Theme::Image(lifeWindow, "Heart", ShopSprites::Heart(), {220, 130, 200, 200});
  Theme::Label(lifeWindow, "Text", "Refill your lives to 5 right now!", {60, 360, 520, 110});
  n.buyLifeButton =
      &Theme::Button(lifeWindow, "BuyLife", std::to_string(restoreLifeCost), {180, 500, 280, 100});
  Theme::Image(n.buyLifeButton->node(), "Coin", ShopSprites::Coin(), {20, 18, 56, 56});
  n.closeLifeShopButton =
      &Theme::Button(lifeWindow, "Close", "Close", {220, 683, 200, 84}, Theme::ButtonStyle::Red);

  // The coin shop: one row per pack.
  const auto& ids = DefaultProductIds();
  const float rowH = 106;
  const float height = ShopLayout::kMediumWindow.y;
  kelvra::Node& coinWindow = ShopLayout::ModalWindow(root, "CoinShop", "Coins", ShopLayout::kMediumWindow, kShopOrder);
  n.coinShop = coinWindow.parent();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const float y = 100 + rowH * static_cast<float>(i);
    kelvra::Node& row = Theme::Panel(coinWindow, "Pack" + std::to_string(i + 1), {30, y, 580, rowH - 12},
                                     Theme::PanelStyle::Cream);
    Theme::Image(row, "Coin", ShopSprites::Coin(), {14, 12, 82, 82});
    CoinShopSetting pack;
    pack.id = ids[i];
    pack.countText = &Theme::Label(row, "Count", "x 0", {104, 14, 220, 78}, Theme::kHeadingPx, Theme::kTextDark,
                                   kelvra::TextAlign::Left);
    pack.buyButton = &Theme::Button(row, "Buy", "---", {340, 12, 226, 82}, Theme::ButtonStyle::Green);
    ui.coinShopSetting_.push_back(pack);
  }
  n.closeCoinShopButton =
      &Theme::Button(coinWindow, "Close", "Close", {220, height - 107, 200, 84}, Theme::ButtonStyle::Red);
  ui.toast_ = &Toast::Build(root, "Bought", 640, kShopOrder + 5);
  return ui;
}

void ResourcesUI::OnCreate() {
  if (!GetInstance(gameType_)) instances_.push_back(this);
  BarShops::InstallOnce();  // the level windows open this bar's shops
  auto bind = [this](kelvra::Button* button, std::function<void()> action) {
    if (button) subscriptions_.push_back(button->onClick.Connect(std::move(action)));
  };
  bind(ui_.openLifeShopButton, [this] { ToggleLifeShop(true); });
  bind(ui_.closeLifeShopButton, [this] { ToggleLifeShop(false); });
  bind(ui_.openCoinShopButton, [this] { ToggleCoinShop(true); });
  bind(ui_.closeCoinShopButton, [this] { ToggleCoinShop(false); });
  bind(ui_.buyLifeButton, [this] { BuyLife(); });
  for (std::size_t i = 0; i < coinShopSetting_.size(); ++i)
    bind(coinShopSetting_[i].buyButton, [this, i] { BuyCoin(coinShopSetting_[i]); });
  RefreshPacks();
}

void ResourcesUI::Start() {
  subscriptions_.push_back(LifeManager::OnLifeChanged.Connect([this](GameType t, int n) { OnLifeChanged(t, n); }));
  subscriptions_.push_back(
      LifeManager::OnTimeChanged.Connect([this](GameType t, LifeManager::Seconds s) { OnTimeChanged(t, s); }));
  subscriptions_.push_back(SaveManager::onCoinChanged.Connect([this] { OnCoinChanged(); }));
  subscriptions_.push_back(SaveManager::onUnlimitedPlayChanged.Connect([this] { OnUnlimitedPlayChanged(); }));
  OnCoinChanged();
  OnUnlimitedPlayChanged();
  // The tournament bar needs this call, because OnUnlimitedPlayChanged returns at once for it; a
  // campaign bar just gets the same texts written twice.
  UpdateLifeText();
  subscriptions_.push_back(
      StoreIntegration::Instance().onPurchaseSucceed.Connect([this](const std::string& id) { OnPurchaseSucceed(id); }));
}

void ResourcesUI::OnDestroy() {
  subscriptions_.clear();
  std::erase(instances_, this);
}

void ResourcesUI::Update() {
  if (!isUnlimitedPlay_) return;
  // Once a second, and whenever the whole seconds left have changed (frames of a calm or idle
  // screen do not fall on the second).
  unlimitedPlayUpdateTime_ += kelvra::Time::UnscaledDelta();
  if (unlimitedPlayUpdateTime_ < 1.0f && GrantSecondsLeft() == shownGrantSec_) return;
  isUnlimitedPlay_ = SaveManager::IsUnlimitedPlay();
  UpdateLifeText();
  unlimitedPlayUpdateTime_ = 0;
}

long long ResourcesUI::GrantSecondsLeft() {
  if (!SaveManager::unlimitedPlay) return 0;
  return static_cast<long long>(std::floor(SaveManager::unlimitedPlay->GetTimeLeft().count()));
}

int ResourcesUI::PoolLives() const { return LifeManager::GetLife(gameType_); }

void ResourcesUI::Show(bool isShow, bool showLife, bool showCoin) {
  if (ui_.bar) ui_.bar->SetActive(isShow);
  ToggleLifeInfo(showLife);
  ToggleCoinInfo(showCoin);
}

void ResourcesUI::ToggleLifeInfo(bool isActive) {
  if (ui_.lifeText && ui_.lifeText->node().parent() && ui_.lifeText->node().parent()->parent())
    ui_.lifeText->node().parent()->parent()->SetActive(isActive);
}

void ResourcesUI::ToggleCoinInfo(bool isActive) {
  if (ui_.coinText && ui_.coinText->node().parent() && ui_.coinText->node().parent()->parent())
    ui_.coinText->node().parent()->parent()->SetActive(isActive);
}

void ResourcesUI::ToggleLifeShop(bool isActive) {
  if (ui_.lifeShop) {
    if (!isActive)
      ui_.lifeShop->SetActive(false);
    else if (PoolLives() <= 4)
      ui_.lifeShop->SetActive(true);
  }
  if (ui_.buyLifeButton) ui_.buyLifeButton->interactable = SaveManager::coin > 24;
}

void ResourcesUI::ToggleCoinShop(bool isActive) {
  if (isActive) RefreshPacks();
  if (ui_.coinShop) ui_.coinShop->SetActive(isActive);
}

bool ResourcesUI::IsShown() const { return ui_.bar && ui_.bar->activeSelf(); }

bool ResourcesUI::IsAnyShopActive() const {
  return (ui_.coinShop && ui_.coinShop->activeSelf()) || (ui_.lifeShop && ui_.lifeShop->activeSelf());
}

void ResourcesUI::BuyLife() {
  if (PoolLives() > 4 || SaveManager::coin <= 24) return;
  const kelvra::NodeHandle self = node().Handle();
  Connection::UseCoin(restoreLifeCost, "BuyLife", [this, self](const TransactionResult& result) {
    if (!result.Succeeded()) {
      kelvra::Log::Write("Buy Life is fraud!");
      return;
    }
    // A refill bought in either ui_.bar fills both pools.
    LifeManager::AddLife(GameType::Campaign, SaveManager::maxLifes, true);
    LifeManager::AddLife(GameType::Tournament, SaveManager::maxLifes, true);
    if (!self.Alive()) return;
    ToggleLifeShop(false);
    if (toast_) toast_->Show("Lives refilled!");
  });
}

// Only starts the purchase. The outcome comes back through onPurchaseSucceed, which closes the
// shop.
void ResourcesUI::BuyCoin(const CoinShopSetting& shopSetting) { StoreIntegration::Instance().BuyProductID(shopSetting.id); }

void ResourcesUI::RefreshPacks() {
  const auto& config = GameConfigData::config;
  for (CoinShopSetting& pack : coinShopSetting_) {
    int amount = 0;
    if (config) {
      for (const IAPSetting& iap : config->iapSettings)
        if (iap.id == pack.id) {
          amount = iap.coinAmount;
          break;
        }
    }
    if (pack.countText) pack.countText->SetText("x " + std::to_string(amount));
    const kelvra::Product* product = StoreIntegration::Instance().GetProduct(pack.id);
    const std::string price = product ? product->metadata.localizedPriceString : "";
    if (kelvra::Text* label = TextOf(pack.buyButton)) label->SetText(price.empty() ? "---" : price);
    if (pack.buyButton) pack.buyButton->interactable = !price.empty();
  }
}

void ResourcesUI::OnCoinChanged() {
  if (ui_.coinText) ui_.coinText->SetText(std::to_string(SaveManager::coin));
  if (ui_.buyLifeButton) ui_.buyLifeButton->interactable = SaveManager::coin > 24;
}

void ResourcesUI::OnUnlimitedPlayChanged() {
  if (gameType_ != GameType::Campaign) return;  // a tournament bar never shows a grant
  isUnlimitedPlay_ = SaveManager::IsUnlimitedPlay();
  UpdateLifeText();
}

void ResourcesUI::OnLifeChanged(GameType type, int amount) {
  if (type != gameType_ || isUnlimitedPlay_) return;
  if (ui_.lifeText) ui_.lifeText->SetText(std::to_string(amount));
  kelvra::Log::Trace(std::string("OnLifeChanged ") + GameTypeName(type) + " : " + std::to_string(amount));
  if (amount > 4 && ui_.countdownText) ui_.countdownText->SetText("Full");
}

void ResourcesUI::OnTimeChanged(GameType type, LifeManager::Seconds timeLeft) {
  if (type != gameType_ || isUnlimitedPlay_ || PoolLives() > 4) return;
  if (ui_.countdownText) ui_.countdownText->SetText(LifesUI::FormatCountdown(timeLeft));
}

void ResourcesUI::OnPurchaseSucceed(const std::string& id) {
  // Every bar hears a credited purchase; the one whose shop sold it says so.
  const bool mine = ui_.coinShop && ui_.coinShop->activeSelf();
  ToggleCoinShop(false);
  if (!mine || !toast_) return;
  int amount = 0;
  if (GameConfigData::config)
    for (const IAPSetting& iap : GameConfigData::config->iapSettings)
      if (iap.id == id) amount = iap.coinAmount;
  toast_->Show(amount > 0 ? "+" + std::to_string(amount) + " coins!" : "Coins added!");
}

std::string ResourcesUI::FormatGrantTime(std::chrono::duration<double> timeLeft) {
  // Rounds down and stops at zero: 3725.9 seconds becomes 3725 and gives "1:2:5", while a negative
  // rest gives "0:0:0".
  const long long total = std::max(0LL, static_cast<long long>(std::floor(timeLeft.count())));
  return std::to_string(total / 3600) + ":" + std::to_string(total / 60 % 60) + ":" + std::to_string(total % 60);
}

void ResourcesUI::UpdateLifeText() {
  OnLifeChanged(gameType_, PoolLives());
  if (!isUnlimitedPlay_) return;
  if (ui_.lifeText) ui_.lifeText->SetText("---");
  shownGrantSec_ = GrantSecondsLeft();
  if (ui_.countdownText && SaveManager::unlimitedPlay)
    ui_.countdownText->SetText(FormatGrantTime(SaveManager::unlimitedPlay->GetTimeLeft()));
}

}  // namespace KelvraMatch
