#include "ui/BoostIcon.h"

#include "board/LevelManager.h"
#include "common/Theme.h"
#include "engine/audio/SoundBase.h"
#include "engine/core/Engine.h"
#include "engine/core/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/HitArea.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "online/GameConfigData.h"
#include "play/AnimationManager.h"
#include "player/SaveManager.h"
#include "ui/BoostShop.h"
#include "ui/ResourcesUI.h"
#include "ui/ShopLayout.h"
#include "ui/ShopSprites.h"
#include "ui/ShopUI.h"

namespace KelvraMatch {

namespace {
constexpr int kRowOrder = 300;  // above the board, below the windows
constexpr kelvra::Color kOpaque{255, 255, 255, 255};
constexpr kelvra::Color kHalf{255, 255, 255, 128};

bool ActsOnBoard(BoostType type) {
  return type == BoostType::Bomb || type == BoostType::Shovel || type == BoostType::SameColor;
}

struct BoostLine {
  BoostType type;
  const char* name;
  const char* does;  // when the configuration has no description
};
constexpr BoostLine kBoostLines[] = {
    {BoostType::ExtraMoves, "Extra moves", "Five more moves (thirty seconds on a timed level)."},
    {BoostType::ExtraTime, "Extra time", "Thirty more seconds (five moves on a moves level)."},
    {BoostType::Bomb, "Bomb", "Clears the 3 x 3 squares around the one you touch."},
    {BoostType::Shovel, "Shovel", "Digs out the piece or block you touch."},
    {BoostType::SameColor, "Same colour", "Clears every piece of the colour you touch."},
    {BoostType::Stripes, "Stripes", "Two striped pieces when the level starts."},
    {BoostType::Colorful_bomb, "Colour bomb", "A third of the board in one colour at the start."},
};

// One line per boost in "BoostInfo/Image/List": its picture, its name and what it does (the
// configuration's description when it has one, read each time the window opens).
void FillBoostInfo(AnimationManager& info) {
  kelvra::Node* list = info.node().Find("Image/List");
  if (!list) return;
  std::vector<kelvra::Text*> descriptions;
  float y = 0;
  for (const BoostLine& line : kBoostLines) {
    kelvra::Node& row = ShopLayout::Group(*list, BoostTypeName(line.type), {0, y, 540, 100});
    y += 106;
    Theme::Image(row, "Icon", ShopSprites::Boost(line.type), {0, 6, 88, 88});
    Theme::Label(row, "Name", line.name, {100, 0, 420, 40}, Theme::kSmallPx, Theme::kTextDark, kelvra::TextAlign::Left);
    descriptions.push_back(&Theme::Label(row, "Text", line.does, {100, 40, 410, 60}, 22, Theme::kTextDark,
                                         kelvra::TextAlign::Left));
  }
  info.onOpened.ConnectForever([descriptions] {
    const auto& config = GameConfigData::config;
    for (std::size_t i = 0; i < descriptions.size(); ++i) {
      const ShopItem* offer = nullptr;
      if (config)
        for (const ShopItem& item : config->shopItems)
          if (item.type == kBoostLines[i].type && !item.description.empty()) offer = &item;
      descriptions[i]->SetText(offer ? offer->description : kBoostLines[i].does);
    }
  });
}
}  // namespace

// ---------------------------------------------------------------- BoostIcon

void BoostIcon::OnCreate() {
  if (kelvra::Node* n = node().Find("Icon")) icon_ = n->GetComponent<kelvra::Image>();
  indicator_ = node().Find("Indicator");
  countBadge_ = node().Find("Indicator/Count");
  if (kelvra::Node* n = node().Find("Indicator/Count/Count")) countText_ = n->GetComponent<kelvra::Text>();
  checkMark_ = node().Find("Indicator/Count/Check");
  plus_ = node().Find("Indicator/Plus");
  // Child lookups may come back empty, which is why the later methods test every pointer before
  // using it.
  if (auto* button = node().GetComponent<kelvra::Button>()) click_ = button->onClick.Connect([this] { ActivateBoost(); });
}

void BoostIcon::OnEnable() {
  LevelManager* lm = row ? row->Level() : nullptr;
  if (lm && lm->gameStatus() == GameState::Map && checkMark_ && !check) checkMark_->SetActive(false);
  if (lm && !lm->settings().enableInApps) {
    node().SetActive(false);
    return;
  }
  UpdateBoostText();
  skillChanged_ = SaveManager::onSkillChanged.Connect([this] { UpdateBoostText(); });
}

void BoostIcon::OnDisable() { skillChanged_.Reset(); }

void BoostIcon::Update() {
  // A checked icon is left out, otherwise a count of 0 would bring the plus back and hide the
  // badge that holds the check mark.
  if (!check) ShowPlus(BoostCount() == 0);
}

int BoostIcon::BoostCount() const { return SaveManager::GetSkillCount(type); }

void BoostIcon::UpdateBoostText() {
  if (countText_) countText_->SetText(std::to_string(BoostCount()));
}

void BoostIcon::ShowPlus(bool show) {
  if (plus_) plus_->SetActive(show);
  if (countBadge_) countBadge_->SetActive(!show);
}

void BoostIcon::ActivateBoost() {
  if (!row) return;
  if (row->ActivatedBoost() == this) {
    UnCheckBoost();
    return;
  }
  if (check) return;
  LevelManager* lm = row->Level();
  if (!lm) return;
  const GameState state = lm->gameStatus();
  if (state != GameState::Map && state != GameState::Playing) return;
  // A locked icon (another boost is armed) answers like any other: arming it takes the place
  // of the armed one, which stays in the inventory.
  if (BoostCount() == 0) {
    kelvra::SoundBase::Instance().PlaySound(kelvra::SoundBase::click);
    OpenBoostShop(type);
    return;
  }
  if (type == BoostType::Colorful_bomb) {
    lm->SetPreBoostCount(BoostType::Colorful_bomb, LevelManager::PreBoostAmount(BoostType::Colorful_bomb));
    Check();
  } else if (type == BoostType::Stripes) {
    lm->SetPreBoostCount(BoostType::Stripes, LevelManager::PreBoostAmount(BoostType::Stripes));
    Check();
  } else if (!lm->DragBlocked()) {
    row->SetActivatedBoost(this);
  }
}

void BoostIcon::UnCheckBoost() {
  if (row) row->Disarm();
}

void BoostIcon::InitBoost() {
  if (checkMark_) checkMark_->SetActive(false);
  if (countText_) countText_->node().SetActive(true);
  if (LevelManager* lm = row ? row->Level() : nullptr) {
    lm->SetPreBoostCount(BoostType::Colorful_bomb, 0);
    lm->SetPreBoostCount(BoostType::Stripes, 0);
  }
  check = false;
}

void BoostIcon::Check() {
  check = true;
  // Hiding the plus also shows the badge, which is the parent of the check mark; the mark then
  // takes the place of the number.
  ShowPlus(false);
  if (checkMark_) checkMark_->SetActive(true);
  if (countText_) countText_->node().SetActive(false);
}

void BoostIcon::LockBoost() {
  locked_ = true;
  if (icon_) icon_->SetColor(kHalf);
  if (indicator_) indicator_->SetActive(false);
}

void BoostIcon::UnLockBoost() {
  locked_ = false;
  if (icon_) icon_->SetColor(kOpaque);
  if (indicator_) indicator_->SetActive(true);
}

void BoostIcon::OpenBoostShop(BoostType boosType) {
  // During play the level's own boost shop sells packs of this boost; on the map the boost shop
  // of the menus opens on its in-level page, showing only this type.
  LevelManager* lm = row ? row->Level() : nullptr;
  if (BoostShop* levelShop = BoostShop::TryInstance();
      levelShop && lm && lm->gameStatus() == GameState::Playing) {
    levelShop->SetBoost(boosType);
    return;
  }
  if (ShopUI* shop = ShopUI::TryInstance()) shop->Show(true, nullptr, SkillCategory::InGame, boosType);
}

// ---------------------------------------------------------------- BoostRow

BoostRow& BoostRow::Build(kelvra::Node& parent) {
  kelvra::ActivationScope scope;  // the behaviours start once their settings are filled in
  kelvra::Node& root = parent.AddChild("Boosts");
  kelvra::Layout::Stretch(root);
  kelvra::Node& strip = ShopLayout::Group(root, "Row", {0, 1140, 720, 130});
  kelvra::Layout::GrowWithCanvas(strip, kelvra::Layout::Grow::Bottom);  // at a longer phone's bottom edge
  strip.SetSortingOrder(kRowOrder);
  Theme::Panel(strip, "Back", {10, 4, 700, 122}, Theme::PanelStyle::Dark).GetComponent<kelvra::Image>()->raycastTarget =
      false;
  auto& row = root.AddComponent<BoostRow>();
  row.icons = &strip;
  // Extra moves and extra time share the first place: a level shows the one of its limit type.
  const BoostType types[] = {BoostType::ExtraMoves, BoostType::ExtraTime, BoostType::Bomb, BoostType::Shovel,
                             BoostType::SameColor, BoostType::Stripes, BoostType::Colorful_bomb};
  float x = 16;
  for (BoostType type : types) {
    kelvra::Node& slot = ShopLayout::Group(strip, BoostTypeName(type), {x, 12, 92, 104});
    if (type != BoostType::ExtraMoves) x += 102;
    slot.AddComponent<kelvra::HitArea>();
    slot.AddComponent<kelvra::Button>();
    Theme::Image(slot, "Icon", ShopSprites::Boost(type), {4, 4, 84, 84});
    kelvra::Node& indicator = ShopLayout::Group(slot, "Indicator", {52, 60, 44, 44});
    kelvra::Node& badge = ShopLayout::Group(indicator, "Count", {0, 0, 44, 44});
    Theme::Image(badge, "Back", ShopSprites::Coin(), {0, 0, 44, 44}).SetColor({255, 120, 90, 255});
    Theme::Title(badge, "Count", "0", {0, 0, 44, 42}, Theme::kSmallPx);
    Theme::Image(badge, "Check", ShopSprites::Check(), {0, 0, 44, 44}).node().SetActive(false);
    Theme::Image(indicator, "Plus", ShopSprites::Plus(), {0, 0, 44, 44}).node().SetActive(false);
    auto& icon = slot.AddComponent<BoostIcon>();
    icon.type = type;
    icon.row = &row;
    row.InGameBoosts.push_back(&icon);
  }
  // What the boosts do: the level's "BoostInfo" window.
  Theme::Button(strip, "Info", "?", {630, 28, 74, 74}, Theme::ButtonStyle::Blue).onClick.ConnectForever([] {
    kelvra::SoundBase::Instance().PlaySound(kelvra::SoundBase::click);
    if (auto* info = AnimationManager::Get("BoostInfo")) info->ShowInfo();
  });
  if (AnimationManager* info = AnimationManager::Get("BoostInfo")) FillBoostInfo(*info);
  return row;
}

LevelManager* BoostRow::Level() const { return LevelManager::TryInstance(); }

void BoostRow::SetActivatedBoost(BoostIcon* icon) {
  LevelManager* lm = Level();
  if (!icon) {
    if (activated_ && lm && lm->gameStatus() == GameState::Playing) lm->Host().SpendBoost(activated_->type);
    UnLockBoosts();
  }
  activated_ = icon;
  if (lm) lm->ArmBoost(icon && ActsOnBoard(icon->type) ? icon->type : BoostType::None);
  if (!icon) return;
  icon->UnLockBoost();
  LockBoosts(icon);
  if (icon->type == BoostType::ExtraMoves || icon->type == BoostType::ExtraTime) {
    if (lm) lm->UseLimitBoost(icon->type);
    SetActivatedBoost(nullptr);
  }
}

void BoostRow::Disarm() {
  activated_ = nullptr;
  if (LevelManager* lm = Level()) lm->ArmBoost(BoostType::None);
  UnLockBoosts();
}

void BoostRow::LockBoosts(const BoostIcon* except) {
  for (BoostIcon* icon : InGameBoosts)
    if (icon != except) icon->LockBoost();
}

void BoostRow::UnLockBoosts() {
  for (BoostIcon* icon : InGameBoosts) icon->UnLockBoost();
}

void BoostRow::Update() {
  LevelManager* lm = Level();
  if (!lm || !icons) return;
  // The board took the armed boost when a square was tapped: the icons unlock.
  if (activated_ && ActsOnBoard(activated_->type) && lm->armedBoost() == BoostType::None) {
    activated_ = nullptr;
    UnLockBoosts();
  }
  const GameState state = lm->gameStatus();
  const bool onMap = state == GameState::Map;
  if (mapBar && onMap_ != onMap) mapBar->Show(onMap, true, true);
  onMap_ = onMap;
  if (!startWindow_)
    if (kelvra::Node* found = kelvra::Engine::Find("**/MenuPlay")) startWindow_ = found->Handle();
  const kelvra::Node* start = startWindow_.Get();
  const bool choosing = state == GameState::Map && start && start->ActiveInHierarchy();
  const bool shown = choosing || (state != GameState::Map && lm->GameField() != nullptr);
  if (icons->activeSelf() != shown) icons->SetActive(shown);
  // Only the limit type's extra: moves on a moves level, seconds on a timed one.
  if (lm->settings().levelLoaded && lm->settings().enableInApps)
    for (BoostIcon* icon : InGameBoosts) {
      if (icon->type != BoostType::ExtraMoves && icon->type != BoostType::ExtraTime) continue;
      const bool ofThisLevel = (icon->type == BoostType::ExtraTime) == (lm->settings().limitType == LIMIT::TIME);
      if (icon->node().activeSelf() != ofThisLevel) icon->node().SetActive(ofThisLevel);
    }
  // A pre-level choice clears once the level's start has applied it.
  for (BoostIcon* icon : InGameBoosts) {
    if (!icon->check) continue;
    const bool pending = (icon->type == BoostType::Stripes && lm->PreBoostCount(BoostType::Stripes) > 0) ||
                         (icon->type == BoostType::Colorful_bomb && lm->PreBoostCount(BoostType::Colorful_bomb) > 0);
    if (!pending) icon->InitBoost();
  }
}

}  // namespace KelvraMatch
