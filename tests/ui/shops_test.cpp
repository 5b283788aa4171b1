// The resources bar, the boost shop and the inventory, built as the scenes build them and driven
// through their buttons against a scripted server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "player/PlayerWorld.h"
#include "ui/InventoryUI.h"
#include "ui/ResourcesUI.h"
#include "ui/ShopUI.h"
#include "ui/Toast.h"

namespace KelvraMatch::test {
namespace {

using kelvra::RecordedRequest;
using kelvra::ScriptedReply;

// Runs the resources bar, the boost shop and the inventory against a scripted server and this
// small configuration. The Shops fixture loads the configuration, answers the server calls and
// records each spend; ShopScene wires the three widgets together as a scene does. A purchase goes
// from a button to a confirmation, then to a server request, and the boosts, lives and coins
// change only once the reply is in. Tests therefore call Settle after a purchase before looking at
// the outcome. Player data is held in static classes, so tests set the coins, lives and boosts
// they depend on.
constexpr const char* kConfig = R"({
  "iapSettings": [{"id": "com.kelvra.match.coins_small", "coinAmount": 100}],
  "shopItems": [
    {"type": 0, "count": 3, "price": 30, "description": ""},
    {"type": 3, "count": 3, "price": 50, "description": ""},
    {"type": 3, "count": 10, "price": 140, "description": ""},
    {"type": 10, "count": 1, "price": 25, "description": "15 min"}
  ],
  "skillSettings": [
    {"name": "Extra Moves", "type": 0, "category": 1, "description": "Adds 5 moves."},
    {"name": "Bomb", "type": 3, "category": 1, "description": "Clears a 3x3 block."},
    {"name": "Unlimited Play 15", "type": 10, "category": 0, "description": "No lives for 15 minutes."},
    {"name": "Unlimited Play 30", "type": 11, "category": 0, "description": "No lives for 30 minutes."}
  ]
})";

std::string TextAt(kelvra::Node& root, const std::string& path) {
  return root.Get(path).GetComponent<kelvra::Text>()->text();
}
// The windows' controls, found by the paths their builders give them.
kelvra::Node& At(kelvra::Behaviour& window, const std::string& path) { return window.node().Get(path); }
std::string TextAt(kelvra::Behaviour& window, const std::string& path) { return TextAt(window.node(), path); }
kelvra::Button& ButtonAt(kelvra::Behaviour& window, const std::string& path) {
  return *At(window, path).GetComponent<kelvra::Button>();
}
constexpr const char* kLifeText = "Bar/LifeGroup/LifePanel/LifeText";
constexpr const char* kCountdown = "Bar/LifeGroup/LifePanel/CountdownText";
constexpr const char* kOpenLifeShop = "Bar/LifeGroup/LifePanel/OpenLifeShop";
constexpr const char* kCoinText = "Bar/CoinGroup/CoinPanel/CoinText";
constexpr const char* kBuyLife = "LifeShop/Window/BuyLife";
constexpr const char* kPopupText = "Popup/Window/Text";
constexpr const char* kPopupYes = "Popup/Window/Yes";

class Shops : public ::testing::Test {
 protected:
  Shops() {
    GameConfigData::config = GameConfigData::FromJson(kConfig);
    // The reply is read when a request arrives, not when the handler is set, so a test can change
    // transactionReply half-way to make the next spend fail.
    world.server.SetHandler("/Game/KelvraMatch/Transaction.php", [this](const RecordedRequest& r) {
      spends.push_back(r.Field("field"));
      return ScriptedReply::Text(transactionReply);
    });
    world.server.SetHandler("/Game/KelvraMatch/BasicQuery.php",
                            [](const RecordedRequest&) { return ScriptedReply::Text("true"); });
    // Both pools start with five lives, which the bar shows as full.
    for (GameType type : {GameType::Campaign, GameType::Tournament}) LifeManager::SetLife(type, 5);
  }
  // Runs the engine until no request is in flight. Replies arrive over later frames, so checks
  // made straight after a click would see the state from before the purchase.
  void Settle() { world.te.RunUntilOnline([] { return kelvra::HttpClient::Instance().InFlight() == 0; }); }

  PlayerWorld world;
  // One entry for each transaction request, in order; an empty list shows that nothing was sent to
  // the server.
  std::vector<std::string> spends;
  std::string transactionReply = "true|Transaction successful|0";
};

TEST_F(Shops, TheFirstBarOfATypeIsTheOneOthersReach) {
  ResourcesUI& first = ResourcesUI::Build(world.te.Root(), GameType::Campaign, "First");
  ResourcesUI& second = ResourcesUI::Build(world.te.Root(), GameType::Campaign, "Second");
  ResourcesUI& tour = ResourcesUI::Build(world.te.Root(), GameType::Tournament, "Tour");
  world.te.Step();
  EXPECT_EQ(ResourcesUI::GetInstance(GameType::Campaign), &first);
  EXPECT_EQ(ResourcesUI::GetInstance(GameType::Tournament), &tour);
  // Destroying the registered bar empties the place for its type; the surviving second bar does
  // not move up into it.
  first.node().Destroy();
  world.te.Step();
  EXPECT_EQ(ResourcesUI::GetInstance(GameType::Campaign), nullptr);  // the second was never registered
  (void)second;
}

TEST_F(Shops, GrantTimeIsHoursMinutesAndSecondsWithoutLeadingZeros) {
  struct Case {
    double seconds;
    // 96 minutes are 5760 seconds, so 1 hour, 36 minutes and 0 seconds give "1:36:0". A negative
    // time, from a grant that is already over, counts as zero.
    const char* text;
  } cases[] = {{59 * 60 + 59, "0:59:59"}, {96 * 60, "1:36:0"}, {2 * 3600 + 5 * 60 + 9, "2:5:9"}, {-3, "0:0:0"}};
  for (const Case& c : cases)
    EXPECT_EQ(ResourcesUI::FormatGrantTime(std::chrono::duration<double>(c.seconds)), c.text) << c.seconds;
}

TEST_F(Shops, ACampaignBarShowsTheGrantAndATournamentBarItsOwnPool) {
  LifeManager::SetLife(GameType::Tournament, 3);
  SaveManager::unlimitedPlay = UnlimitedPlay(15);
  ResourcesUI& campaign = ResourcesUI::Build(world.te.Root(), GameType::Campaign, "Campaign");
  ResourcesUI& tour = ResourcesUI::Build(world.te.Root(), GameType::Tournament, "Tour");
  world.te.Frames(3);
  EXPECT_EQ(TextAt(campaign, kLifeText), "---");
  EXPECT_EQ(TextAt(campaign, kCountdown), "0:14:59");  // a frame or two has passed
  EXPECT_EQ(TextAt(tour, kLifeText), "3");
  EXPECT_FALSE(tour.isUnlimitedPlay());
  world.te.RunFor(5.0, 0.25);
  EXPECT_EQ(TextAt(campaign, kCountdown), "0:14:54");
  // The grant runs out: within a second the bar shows the life count again.
  world.te.RunFor(15 * 60 - 5.0 + 1.1, 0.25);
  EXPECT_FALSE(campaign.isUnlimitedPlay());
  EXPECT_EQ(TextAt(campaign, kLifeText), "5");
  EXPECT_EQ(TextAt(campaign, kCountdown), "Full");
}

TEST_F(Shops, TheLifeRefillNeedsTwentyFiveCoinsAndFillsBothPools) {
  ResourcesUI& bar = ResourcesUI::Build(world.te.Root(), GameType::Campaign);
  world.te.Step();
  // A full pool opens no shop.
  ButtonAt(bar, kOpenLifeShop).Click();
  EXPECT_FALSE(At(bar, "LifeShop").activeSelf());

  LifeManager::SetLife(GameType::Campaign, 2);
  LifeManager::SetLife(GameType::Tournament, 4);
  SaveManager::UpdateCoin(24);
  ButtonAt(bar, kOpenLifeShop).Click();
  ASSERT_TRUE(At(bar, "LifeShop").activeSelf());
  EXPECT_FALSE(ButtonAt(bar, kBuyLife).interactable);
  bar.BuyLife();
  Settle();
  EXPECT_TRUE(spends.empty());
  EXPECT_EQ(LifeManager::GetLife(GameType::Campaign), 2);

  SaveManager::UpdateCoin(25);
  EXPECT_TRUE(ButtonAt(bar, kBuyLife).interactable);
  ButtonAt(bar, kBuyLife).Click();
  Settle();
  ASSERT_EQ(spends, std::vector<std::string>{"ann,25,BuyLife"});
  EXPECT_EQ(LifeManager::GetLife(GameType::Campaign), 5);
  EXPECT_EQ(LifeManager::GetLife(GameType::Tournament), 5);
  EXPECT_FALSE(At(bar, "LifeShop").activeSelf());
  EXPECT_EQ(TextAt(bar, kCoinText), "0");
  EXPECT_TRUE(At(bar, "Bought/Banner").activeSelf());
  EXPECT_EQ(TextAt(bar, "Bought/Banner/Text"), "Lives refilled!");

  // A refused refill changes nothing and leaves the shop open.
  LifeManager::SetLife(GameType::Campaign, 1);
  SaveManager::UpdateCoin(30);
  transactionReply = "false|Not enough coins!|30";
  bar.ToggleLifeShop(true);
  bar.BuyLife();
  Settle();
  EXPECT_EQ(LifeManager::GetLife(GameType::Campaign), 1);
  EXPECT_TRUE(At(bar, "LifeShop").activeSelf());
  EXPECT_TRUE(world.te.log.Contains("Buy Life is fraud!"));
}

TEST_F(Shops, ACoinPackWithoutAConfiguredAmountShowsZero) {
  ResourcesUI& bar = ResourcesUI::Build(world.te.Root(), GameType::Campaign);
  world.te.Step();
  ASSERT_GE(bar.coinShopSetting().size(), 2u);
  EXPECT_EQ(bar.coinShopSetting()[0].countText->text(), "x 100");
  EXPECT_EQ(bar.coinShopSetting()[1].countText->text(), "x 0");  // not in this configuration
}

// A credited coin pack closes the coin shop that sold it and says how many coins came; another
// bar of the scene, whose shop was closed, says nothing.
TEST_F(Shops, ACreditedCoinPackIsConfirmedByTheBarThatSoldIt) {
  ResourcesUI& bar = ResourcesUI::Build(world.te.Root(), GameType::Campaign, "Campaign");
  ResourcesUI& other = ResourcesUI::Build(world.te.Root(), GameType::Tournament, "Tour");
  world.te.Step();
  bar.ToggleCoinShop(true);
  bar.OnPurchaseSucceed("com.kelvra.match.coins_small");
  other.OnPurchaseSucceed("com.kelvra.match.coins_small");
  EXPECT_FALSE(At(bar, "CoinShop").activeSelf());
  EXPECT_EQ(TextAt(bar, "Bought/Banner/Text"), "+100 coins!");
  EXPECT_TRUE(At(bar, "Bought/Banner").activeSelf());
  EXPECT_FALSE(At(other, "Bought/Banner").activeSelf());
}

// The members are initialised in the order they are declared, which must stay bar, shop,
// inventory: the shop takes the address of the bar, and the inventory takes both. They are
// references to widgets built under the root, so this object must not be used after that root is
// gone.
struct ShopScene {
  explicit ShopScene(kelvra::Node& root)
      : bar(ResourcesUI::Build(root, GameType::Campaign)),
        shop(ShopUI::Build(root, &bar)),
        inventory(InventoryUI::Build(root, &bar, &shop)) {}
  std::vector<BoostType> RowTypes() const {
    std::vector<BoostType> out;
    // Rows can also hold hidden rows, so only the active ones count as listed offers.
    for (ShopItemComponent* row : shop.Rows())
      if (row->node().activeSelf()) out.push_back(row->item().type);
    return out;
  }
  ResourcesUI& bar;
  ShopUI& shop;
  InventoryUI& inventory;
};

TEST_F(Shops, TheShopListsTheOffersOfATabOrOfOneBoostType) {
  ShopScene s(world.te.Root());
  world.te.Step();
  s.shop.Show(true, nullptr, SkillCategory::InGame, BoostType::Bomb);
  EXPECT_EQ(s.RowTypes(), (std::vector<BoostType>{BoostType::Bomb, BoostType::Bomb}));
  EXPECT_EQ(TextAt(s.shop.Rows()[0]->node(), "Count"), "x 3");
  EXPECT_EQ(TextAt(s.shop.Rows()[0]->node(), "Price"), "50");
  // Each row names its boost and says what it does.
  EXPECT_EQ(TextAt(s.shop.Rows()[0]->node(), "Name"), "Bomb");
  EXPECT_EQ(TextAt(s.shop.Rows()[0]->node(), "Description"), "Clears a 3x3 block.");
  ButtonAt(s.shop, "Shop/Window/Back").Click();
  EXPECT_FALSE(s.shop.IsOpen());

  // From the inventory: every offer of its tab, and the inventory hides until the shop closes.
  s.inventory.Open();
  ButtonAt(s.inventory, "Inventory/Window/PremiumButton").Click();
  ButtonAt(s.inventory, "Inventory/Window/ShopButton").Click();
  EXPECT_EQ(s.RowTypes(), std::vector<BoostType>{BoostType::UnlimitedPlay15});
  EXPECT_EQ(TextAt(s.shop.Rows()[0]->node(), "Count"), "x 15 min");
  EXPECT_EQ(TextAt(s.shop.Rows()[0]->node(), "Name"), "Unlimited Play 15");
  EXPECT_EQ(TextAt(s.shop.Rows()[0]->node(), "Description"), "No lives for 15 minutes.");
  EXPECT_FALSE(s.inventory.IsOpen());
  ButtonAt(s.shop, "Shop/Window/PremiumButton").Click();
  ButtonAt(s.shop, "Shop/Window/InGameButton").Click();
  EXPECT_EQ(s.RowTypes(), (std::vector<BoostType>{BoostType::ExtraMoves, BoostType::Bomb, BoostType::Bomb}));
  ButtonAt(s.shop, "Shop/Window/Back").Click();
  EXPECT_TRUE(s.inventory.IsOpen());
}

TEST_F(Shops, BuyingAsksFirstAndSpendsOnTheServerBeforeTheBoostsArrive) {
  ShopScene s(world.te.Root());
  world.te.Step();
  s.shop.Show(true, nullptr, SkillCategory::InGame, BoostType::Bomb);
  SaveManager::UpdateCoin(49);
  s.shop.Rows()[0]->button->Click();
  ASSERT_TRUE(At(s.shop, "Popup").activeSelf());
  EXPECT_EQ(TextAt(s.shop, kPopupText), "You dont have enough coin!");
  EXPECT_FALSE(At(s.shop, kPopupYes).activeSelf());
  EXPECT_TRUE(At(s.shop, "Popup/Window/Shop").activeSelf());
  ButtonAt(s.shop, "Popup/Window/Shop").Click();
  EXPECT_TRUE(At(s.bar, "CoinShop").activeSelf());
  // Coins bought meanwhile: the confirmation under the coin shop offers the purchase now.
  SaveManager::UpdateCoin(50);
  s.bar.ToggleCoinShop(false);
  ASSERT_TRUE(At(s.shop, "Popup").activeSelf());
  EXPECT_EQ(TextAt(s.shop, kPopupText), "Do you want to buy Bomb?");
  EXPECT_TRUE(At(s.shop, kPopupYes).activeSelf());
  EXPECT_EQ(TextAt(At(s.shop, kPopupYes), "Text"), "50");

  transactionReply = "true|Transaction successful|0";
  ButtonAt(s.shop, kPopupYes).Click();
  Settle();
  EXPECT_EQ(spends, std::vector<std::string>{"ann,50,Bomb_3"});
  EXPECT_EQ(SaveManager::GetSkillCount(BoostType::Bomb), 3);
  EXPECT_EQ(SaveManager::coin, 0);
  EXPECT_FALSE(At(s.shop, "Popup").activeSelf());
  EXPECT_TRUE(At(s.bar, "Bar").activeSelf());
  // The purchase is confirmed for a moment.
  ASSERT_TRUE(s.shop.toast());
  EXPECT_TRUE(s.shop.toast()->IsShown());
  EXPECT_EQ(s.shop.toast()->text(), "You got Bomb x 3!");
  world.te.RunFor(Toast::kShownSec + 0.1);
  EXPECT_FALSE(s.shop.toast()->IsShown());

  // A refused spend leaves the confirmation open, says why and adds nothing.
  SaveManager::UpdateCoin(60);
  transactionReply = "false|Not enough coins!|10";
  s.shop.Rows()[0]->button->Click();
  ButtonAt(s.shop, kPopupYes).Click();
  Settle();
  EXPECT_TRUE(At(s.shop, "Popup").activeSelf());
  EXPECT_EQ(TextAt(s.shop, kPopupText), "Not enough coins!");
  EXPECT_EQ(SaveManager::GetSkillCount(BoostType::Bomb), 3);
}

TEST_F(Shops, TheInventoryShowsSixteenSlotsAndUsesOnlyPremiumBoosts) {
  ShopScene s(world.te.Root());
  SaveManager::skills.emplace();
  for (int i = 0; i < 20; ++i) SaveManager::skills->push_back({i % 2 ? BoostType::UnlimitedPlay15 : BoostType::UnlimitedPlay30, 1});
  world.te.Step();
  s.inventory.Open();
  // No in-game boosts: 16 empty slots, no selection, no description, no use.
  EXPECT_TRUE(s.inventory.allSkills().empty());
  EXPECT_FALSE(s.inventory.lastSelectedItem());
  EXPECT_EQ(TextAt(s.inventory, "Inventory/Window/Desc"), "");
  EXPECT_FALSE(At(s.inventory, "Inventory/Window/Slots/Slot1/Icon").activeSelf());

  ButtonAt(s.inventory, "Inventory/Window/PremiumButton").Click();
  EXPECT_EQ(s.inventory.allSkills().size(), 16u);
  EXPECT_TRUE(At(s.inventory, "Inventory/Window/Slots/Slot16/Icon").activeSelf());
  EXPECT_TRUE(At(s.inventory, "Inventory/Window/Slots/Slot1/Selected").activeSelf());
  EXPECT_EQ(TextAt(s.inventory, "Inventory/Window/Desc"), "No lives for 30 minutes.");
  EXPECT_TRUE(ButtonAt(s.inventory, "Inventory/Window/UseButton").interactable);
  At(s.inventory, "Inventory/Window/Slots/Slot2").GetComponent<kelvra::Button>()->Click();
  EXPECT_FALSE(At(s.inventory, "Inventory/Window/Slots/Slot1/Selected").activeSelf());
  EXPECT_EQ(TextAt(s.inventory, "Inventory/Window/Desc"), "No lives for 15 minutes.");

  // Using the selected grant spends one and starts the grant.
  ButtonAt(s.inventory, "Inventory/Window/UseButton").Click();
  EXPECT_EQ(TextAt(s.inventory, kPopupText), "Do you want to use Unlimited Play 15?");
  EXPECT_FALSE(At(s.bar, "Bar").activeSelf());
  ButtonAt(s.inventory, kPopupYes).Click();
  Settle();
  ASSERT_TRUE(SaveManager::IsUnlimitedPlay());
  EXPECT_EQ(SaveManager::unlimitedPlay->duration, 15);
  EXPECT_FALSE(At(s.inventory, "Popup").activeSelf());
  EXPECT_TRUE(At(s.bar, "Bar").activeSelf());

  ButtonAt(s.inventory, "Inventory/Window/InGameButton").Click();
  EXPECT_FALSE(ButtonAt(s.inventory, "Inventory/Window/UseButton").interactable);
  ButtonAt(s.inventory, "Inventory/Window/Back").Click();
  EXPECT_FALSE(s.inventory.IsOpen());
  EXPECT_FALSE(At(s.bar, "Bar").activeSelf());
}

}  // namespace
}  // namespace KelvraMatch::test
