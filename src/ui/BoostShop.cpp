#include "ui/BoostShop.h"

#include <cstdlib>

#include "common/Theme.h"
#include "engine/core/Engine.h"
#include "engine/core/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "play/AnimationManager.h"
#include "ui/ShopLayout.h"
#include "ui/ShopSprites.h"

namespace KelvraMatch {

namespace {
constexpr int kOrder = 720;

// Gives nullptr when either the node or its text component is missing, so callers need one test.
kelvra::Text* TextAt(kelvra::Node& node, const char* path) {
  kelvra::Node* n = node.Find(path);
  return n ? n->GetComponent<kelvra::Text>() : nullptr;
}

std::vector<BoostShop::BoostProduct> DefaultProducts() {
  std::vector<BoostShop::BoostProduct> products;
  struct Row {
    BoostType type;
    const char* description;
    // Price of the smallest pack; the two larger prices are worked out from it.
    int base;
  } rows[] = {{BoostType::ExtraMoves, "5 more moves, or 30 more seconds on a timed level.", 30},
              {BoostType::ExtraTime, "30 more seconds, or 5 more moves on a moves level.", 30},
              {BoostType::Bomb, "Clears the 3x3 block around the square you tap.", 50},
              {BoostType::Shovel, "Removes the piece or block you tap.", 40},
              {BoostType::SameColor, "Clears every piece of the colour you tap.", 70},
              {BoostType::Stripes, "Two striped pieces when the next level starts.", 45},
              {BoostType::Colorful_bomb, "A third of the board in one colour at the next start.", 80}};
  // Packs hold 3, 5 and 10. The multiplication comes before the integer division, so a base of 50
  // gives 50, 250 / 3 = 83 and 150; dividing 5 by 3 first would give a factor of 1.
  for (const Row& r : rows)
    products.push_back({r.type, ShopSprites::Boost(r.type), r.description, {3, 5, 10},
                        {r.base, r.base * 5 / 3, r.base * 3}});
  return products;
}
}  // namespace

BoostShop& BoostShop::Build(kelvra::Node& parent) {
  kelvra::ActivationScope scope;
  kelvra::Node& root = parent.AddChild("BoostShop");
  kelvra::Layout::Stretch(root);
  root.SetSortingOrder(kOrder);
  Theme::Dim(root);
  kelvra::Node& panel = ShopLayout::LazyPanel(root, "Image", Theme::Centered(root, ShopLayout::kMediumWindow));
  Theme::Title(panel, "Title", "Boosts", {20, 18, 600, 70});
  Theme::Image(panel, "Icon", ShopSprites::Boost(BoostType::None), {260, 100, 120, 120});
  Theme::Label(panel, "Description", "", {50, 230, 540, 90});
  for (int i = 0; i < 3; ++i) {
    auto& pack = Theme::Button(panel, "BuyBoost" + std::to_string(i + 1), "", {50.0f + 185 * i, 350, 170, 250},
                               Theme::ButtonStyle::Green);
    Theme::Title(pack.node(), "Count", "", {0, 20, 170, 70}, Theme::kHeadingPx);
    Theme::Image(pack.node(), "Coin", ShopSprites::Coin(), {55, 100, 60, 60});
    Theme::Title(pack.node(), "Price", "", {0, 166, 170, 60}, Theme::kBodyPx);
  }
  Theme::Button(panel, "Close", "Close", {220, 658, 200, 84}, Theme::ButtonStyle::Red);
  // One of the level's windows: its controller plays the sounds and the pop-in, pauses a timed
  // level while it is open, closes on Escape and makes the coin spend of a pack.
  root.AddComponent<AnimationManager>().closeOnEscape = true;
  auto& shop = root.AddComponent<BoostShop>();
  shop.window_ = &root;
  shop.boostProducts = DefaultProducts();
  root.SetActive(false);
  return shop;
}

void BoostShop::OnCreate() {
  if (!window_) window_ = &node();
  if (!buy) {
    buy = [this](BoostType type, int price, int count) {
      if (AnimationManager* controller = Controller()) controller->BuyBoost(type, price, count);
    };
  }
  for (int i = 1; i <= 3; ++i)
    if (kelvra::Node* pack = window_->Find("Image/BuyBoost" + std::to_string(i)))
      subscriptions_.push_back(pack->GetComponent<kelvra::Button>()->onClick.Connect([this, pack] { BuyBoost(*pack); }));
  if (kelvra::Node* close = window_->Find("Image/Close"))
    subscriptions_.push_back(close->GetComponent<kelvra::Button>()->onClick.Connect([this] { Close(); }));
}

void BoostShop::OnDestroy() { subscriptions_.clear(); }

bool BoostShop::IsOpen() const { return window_ && window_->activeSelf(); }

AnimationManager* BoostShop::Controller() const { return window_ ? window_->GetComponent<AnimationManager>() : nullptr; }

void BoostShop::Close() {
  // The controller runs the closing only for an open window; in the other cases the node is simply
  // switched off.
  if (AnimationManager* controller = Controller(); controller && IsOpen()) controller->CloseMenu();
  else if (window_) window_->SetActive(false);
}

void BoostShop::SetBoost(BoostType _boostType) {
  // Remembered for BuyBoost, since the pack labels carry only a size and a price.
  boostType = _boostType;
  if (!window_) return;
  window_->SetActive(true);
  for (const BoostProduct& product : boostProducts) {
    if (product.type != _boostType) continue;
    if (kelvra::Node* icon = window_->Find("Image/Icon")) icon->GetComponent<kelvra::Image>()->SetSprite(product.icon);
    if (kelvra::Text* text = TextAt(*window_, "Image/Description")) text->SetText(product.description);
    for (int i = 0; i < 3; ++i) {
      // Array index 0 belongs to the node BuyBoost1, and so on up to 2 and BuyBoost3.
      const std::string pack = "Image/BuyBoost" + std::to_string(i + 1);
      if (kelvra::Text* count = TextAt(*window_, (pack + "/Count").c_str()))
        count->SetText("x" + std::to_string(product.count[static_cast<std::size_t>(i)]));
      if (kelvra::Text* price = TextAt(*window_, (pack + "/Price").c_str()))
        price->SetText(std::to_string(product.GemPrices[static_cast<std::size_t>(i)]));
    }
    break;
  }
}

// Buying from the labels means the player gets the size and price that were on screen.
void BoostShop::BuyBoost(kelvra::Node& button) {
  kelvra::Text* countText = TextAt(button, "Count");
  kelvra::Text* priceText = TextAt(button, "Price");
  if (!countText || !priceText) return;
  // Turns "x5" into "5"; a label without the x is taken whole.
  const std::string count = countText->text().starts_with("x") ? countText->text().substr(1) : countText->text();
  const int packSize = std::atoi(count.c_str());
  const int price = std::atoi(priceText->text().c_str());
  // atoi gives 0 for empty or non-numeric text, so a pack that was not filled in stops here. A
  // price of 0 is accepted.
  if (packSize <= 0 || price < 0 || !buy) return;
  buy(boostType, price, packSize);
}

}  // namespace KelvraMatch
