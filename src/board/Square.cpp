#include "board/Square.h"

#include <algorithm>

#include "board/BoardEffects.h"
#include "board/BoardSprites.h"
#include "board/Item.h"
#include "board/LevelManager.h"
#include "engine/audio/SoundBase.h"
#include "engine/core/Node.h"
#include "engine/core/Random.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace KelvraMatch {

using kelvra::Vec2;

Square::Square(LevelManager& level, int colIn, int rowIn) : row(rowIn), col(colIn), level_(level) {}

void Square::OnCreate() {
  kelvra::Node& hl = node().AddChild("Highlight");
  hl.SetSize({1.6f, 1.6f});
  hl.SetSortingOrder(1);
  hl.AddComponent<kelvra::Image>("board/highlight");
  hl.SetActive(false);
  highlight_ = &hl;
}

Vec2 Square::Position() const {
  return level_.firstSquarePosition + Vec2{level_.squareWidth * col, -level_.squareHeight * row};
}

Square* Square::GetNeighborLeft(bool safe) const {
  if (col == 0 && !safe) return nullptr;
  return level_.GetSquare(col - 1, row, true);
}
Square* Square::GetNeighborRight(bool safe) const {
  if (col + 1 >= level_.maxCols && !safe) return nullptr;
  return level_.GetSquare(col + 1, row, true);
}
Square* Square::GetNeighborTop(bool safe) const {
  if (row == 0 && !safe) return nullptr;
  return level_.GetSquare(col, row - 1, true);
}
Square* Square::GetNeighborBottom(bool safe) const {
  if (row + 1 >= level_.maxRows && !safe) return nullptr;
  return level_.GetSquare(col, row + 1, true);
}

std::vector<Square*> Square::GetAllNeghbors() const {
  std::vector<Square*> out;
  for (Square* s : {GetNeighborBottom(), GetNeighborTop(), GetNeighborLeft(), GetNeighborRight()})
    if (s) out.push_back(s);
  return out;
}

bool Square::CanGoInto() const {
  return type == SquareTypes::EMPTY || type == SquareTypes::BLOCK || type == SquareTypes::WIREBLOCK;
}
bool Square::CanGoOut() const { return type != SquareTypes::WIREBLOCK; }
bool Square::CanFallInto() const { return type == SquareTypes::EMPTY || type == SquareTypes::BLOCK; }
bool Square::IsHaveDestroybleObstacle() const {
  return type == SquareTypes::SOLIDBLOCK || type == SquareTypes::THRIVING;
}

bool Square::IsHaveSolidAbove() const {
  for (int r = row; r >= 0; --r) {
    Square* s = level_.GetSquare(col, r);
    if (!s) continue;
    switch (s->type) {
      case SquareTypes::WIREBLOCK:
      case SquareTypes::SOLIDBLOCK:
      case SquareTypes::UNDESTROYABLE:
      case SquareTypes::THRIVING: return true;
      default: break;
    }
  }
  return false;
}

Item* Square::GenItem(bool falling) {
  if (IsNone() || !level_.GameField()) return nullptr;
  kelvra::Node& n = level_.GameField()->AddChild("Item");
  Vec2 pos = Position();
  if (falling) pos.y += 3.0f * level_.squareHeight / 1.6f * 1.6f;
  n.SetLocalPosition(pos);
  n.SetDepth(-0.2f);
  n.SetLocalScale(0.9f);
  n.SetSortingOrder(2);
  n.SetLayer("Item");
  Item& it = n.AddComponent<Item>(level_, this, falling);
  return &it;
}

void Square::SetCage(int hp) {
  SetPassWanted(Pass::LateUpdate, true);
  cageHP = OldcageHP = hp;
  ShowCageText();
}

void Square::SetActiveCage(bool active, bool justHighlightedIn) {
  if (type != SquareTypes::WIREBLOCK) return;
  cageActive = active;
  justHighlighted = justHighlightedIn;
  if (active) OldcageHP = cageHP;
}

bool Square::IsCageGoingToBroke(int extraDamage) {
  return CheckDamage(level_.CurrentChainCount() + extraDamage);
}

bool Square::CheckDamage(int damage) {
  if (type == SquareTypes::WIREBLOCK && cageHP >= 0) {
    OldcageHP = cageHP;
    level_.PlayExplosion(Position(), -1);
    cageHP = std::max(OldcageHP - damage, 0);
    canDamage = false;
    cageActive = false;
    return cageHP == 0;
  }
  return true;
}

void Square::AddDagame(int damage) {
  level_.PlayExplosion(Position(), -1);
  cageHP = std::max(OldcageHP - damage, 0);
}

void Square::HighLight(bool on) {
  hightlighted = on;
  if (highlight_) highlight_->SetActive(on);
}

void Square::AddLayer(SquareTypes kind, bool second) {
  kelvra::Node& n = node().AddChild("Block");
  n.SetSize({1.6f, 1.6f});
  const bool over = kind != SquareTypes::BLOCK;
  n.SetDepth(over ? -0.5f : -0.01f);
  int order = 1;
  if (kind == SquareTypes::WIREBLOCK || kind == SquareTypes::SOLIDBLOCK || kind == SquareTypes::THRIVING ||
      kind == SquareTypes::UNDESTROYABLE)
    order = 3;
  if (second && kind == SquareTypes::SOLIDBLOCK) order = 4;
  if (second && kind == SquareTypes::BLOCK) order = 1;
  n.SetSortingOrder(order + (second ? 0 : 0));
  n.AddComponent<kelvra::Image>(LayerSprite(kind, second));
  if (kind == SquareTypes::WIREBLOCK)
    cageText_ = &WorldLabel(n, "HP", "", 24, {0.48f, -0.5f}, {44, 32}, kelvra::Color{255, 255, 255, 255});
  block.push_back(BlockLayer{n.Handle(), kind});
}

void Square::ShowCageText() {
  if (cageText_) cageText_->SetText(cageHPPreview > 0 ? std::to_string(cageHPPreview) : "");
}

void Square::LateUpdate() {
  // The display copies are taken at the end of every frame.
  canDamage = cageActive;
  if (cageHPPreview != cageHP) {
    cageHPPreview = cageHP;
    ShowCageText();
  }
  if (cageText_ && type == SquareTypes::WIREBLOCK) {
    // While a chain is drawn through the cage, show what it would leave.
    const int preview = canDamage ? std::max(cageHP - level_.chainLength(), 0) : cageHP;
    cageText_->SetText(std::to_string(preview));
  }
  // Only cages show anything here; other squares leave the pass (SetCage brings them back).
  if (!cageText_ && cageHP == 0 && cageHPPreview == 0) SetPassWanted(Pass::LateUpdate, false);
}

void Square::DestroyBlock() {
  if (type == SquareTypes::UNDESTROYABLE) return;
  if (type != SquareTypes::SOLIDBLOCK && type != SquareTypes::THRIVING) {
    for (Square* n : GetAllNeghbors())
      if (n->type == SquareTypes::SOLIDBLOCK || n->type == SquareTypes::THRIVING) n->DestroyBlock();
  }
  if (block.empty()) return;
  BlockLayer top = block.back();
  switch (type) {
    case SquareTypes::BLOCK:
      if (kelvra::Node* layer = top.node.Get()) level_.CheckCollectedTarget(*layer, nullptr, true);
      level_.PopupScore(level_.scoreForBlock, Position(), 0);
      level_.SetTargetBlocks(level_.TargetBlocks() - 1);
      break;
    case SquareTypes::WIREBLOCK:
      if (cageHP > 0) return;
      level_.TargetCages -= 1;
      level_.PopupScore(level_.scoreForWireBlock, Position(), 0);
      cageText_ = nullptr;
      break;
    case SquareTypes::SOLIDBLOCK: level_.PopupScore(level_.scoreForSolidBlock, Position(), 0); break;
    case SquareTypes::THRIVING: level_.PopupScore(level_.scoreForThrivingBlock, Position(), 0); break;
    default: break;
  }
  block.pop_back();
  kelvra::Node* layerNode = top.node.Get();
  // The layer leaves the square: thrown off (or burst for a growing block), removed after 1.5 s.
  if (layerNode && level_.LevelRoot()) {
    const Vec2 worldPos = level_.GameField()->localPosition() + Position();
    layerNode->SetParent(*level_.LevelRoot());
    layerNode->SetLocalPosition(worldPos);
    Vec2 velocity{};
    const bool burst = type == SquareTypes::THRIVING || type == SquareTypes::BLOCK;
    if (!burst) {
      const float a = kelvra::Random::Range(0.0f, 6.2831853f);
      const float r = std::sqrt(kelvra::Random::Value());
      const float px = std::cos(a) * r * static_cast<float>(kelvra::Random::Range(30, 200));
      const float py = static_cast<float>(kelvra::Random::Range(100, 150));
      velocity = Vec2{px, py} / 12.0f;
      layerNode->SetSortingOrder(4);
    }
    layerNode->AddComponent<Debris>(velocity, burst);
  }
  if (type != SquareTypes::BLOCK) kelvra::SoundBase::Instance().PlaySound(kelvra::SoundBase::iceCrack);
  type = block.empty() ? SquareTypes::EMPTY : block.back().type;
}

void Square::FallOut() {
  if (!item || type == SquareTypes::WIREBLOCK) return;
  if (item->destroying) return;
  Square* below = GetNeighborBottom();
  if (!below) return;
  if (below->IsNone()) {
    Square* s = below;
    while (s && s->IsNone()) s = s->GetNeighborBottom();
    if (!s) return;
    below = s;
  }
  switch (below->type) {
    case SquareTypes::NONE:
    case SquareTypes::WIREBLOCK:
    case SquareTypes::SOLIDBLOCK:
    case SquareTypes::UNDESTROYABLE:
    case SquareTypes::THRIVING: return;
    default: break;
  }
  if (below->item) return;
  below->item = item;
  item->square = below;
  item = nullptr;
}

}  // namespace KelvraMatch
