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
  return level_.firstSquarePosition + Vec2{level_.settings().squareWidth * col, -level_.settings().squareHeight * row};
}

Square* Square::GetNeighborLeft(bool safe) const {
  if (col == 0 && !safe) return nullptr;
  return level_.GetSquare(col - 1, row, true);
}
Square* Square::GetNeighborRight(bool safe) const {
  if (col + 1 >= level_.settings().maxCols && !safe) return nullptr;
  return level_.GetSquare(col + 1, row, true);
}
Square* Square::GetNeighborTop(bool safe) const {
  if (row == 0 && !safe) return nullptr;
  return level_.GetSquare(col, row - 1, true);
}
Square* Square::GetNeighborBottom(bool safe) const {
  if (row + 1 >= level_.settings().maxRows && !safe) return nullptr;
  return level_.GetSquare(col, row + 1, true);
}

std::vector<Square*> Square::GetAllNeghbors() const {
  std::vector<Square*> out;
  for (Square* s : {GetNeighborBottom(), GetNeighborTop(), GetNeighborLeft(), GetNeighborRight()})
    if (s) out.push_back(s);
  return out;
}

// A cage has newPieces but not piecesFallIn, so a new piece can be made inside it while a falling
// one cannot land there.
bool Square::CanGoInto() const { return kind().newPieces; }
bool Square::CanGoOut() const { return !kind().holdsPiece; }
bool Square::CanFallInto() const { return kind().piecesFallIn; }
bool Square::IsHaveDestroybleObstacle() const { return kind().hitByBoost; }

// The walk starts at this square's own row, so a solid block or cage here counts too.
bool Square::IsHaveSolidAbove() const {
  for (int r = row; r >= 0; --r) {
    Square* s = level_.GetSquare(col, r);
    if (s && s->kind().shadowsBelow) return true;
  }
  return false;
}

Item* Square::GenItem(bool falling) {
  if (IsNone() || !level_.GameField()) return nullptr;
  kelvra::Node& n = level_.GameField()->AddChild("Item");
  Vec2 pos = Position();
  if (falling) pos.y += 3.0f * level_.settings().squareHeight / 1.6f * 1.6f;
  n.SetLocalPosition(pos);
  n.SetDepth(-0.2f);
  n.SetLocalScale(0.9f);
  n.SetSortingOrder(2);
  n.SetLayer("Item");
  Item& it = n.AddComponent<Item>(level_, this, falling);
  return &it;
}

// OldcageHP starts equal to cageHP because AddDagame subtracts from it. The label reads
// cageHPPreview, which catches up in LateUpdate, so that pass has to be switched on again.
void Square::SetCage(int hp) {
  SetPassWanted(Pass::LateUpdate, true);
  cageHP = OldcageHP = hp;
  ShowCageText();
}

void Square::SetActiveCage(bool active, bool justHighlightedIn) {
  if (!IsCage()) return;
  cageActive = active;
  justHighlighted = justHighlightedIn;
  if (active) OldcageHP = cageHP;
}

// Not a pure query: on a cage, CheckDamage takes the hit points as it answers, so asking twice
// takes them twice.
bool Square::IsCageGoingToBroke(int extraDamage) {
  return CheckDamage(level_.CurrentChainCount() + extraDamage);
}

// True means no cage holds the piece any longer. With 5 points, damage 3 leaves 2 and gives false;
// damage 7 is clamped to 0 and gives true. The layer itself stays until DestroyBlock.
bool Square::CheckDamage(int damage) {
  if (IsCage() && cageHP >= 0) {
    OldcageHP = cageHP;
    level_.PlayExplosion(Position(), -1);
    cageHP = std::max(OldcageHP - damage, 0);
    canDamage = false;
    cageActive = false;
    return cageHP == 0;
  }
  return true;
}

// Subtracts from the saved OldcageHP, not from the current cageHP: starting at 5, a call with 2
// and then one with 3 leave 2, not 0.
void Square::AddDagame(int damage) {
  level_.PlayExplosion(Position(), -1);
  cageHP = std::max(OldcageHP - damage, 0);
}

void Square::HighLight(bool on) {
  hightlighted = on;
  if (highlight_) highlight_->SetActive(on);
}

// `type` is not touched here, so the caller has to set it to match the new top layer.
void Square::AddLayer(SquareTypes kind, bool second) {
  kelvra::Node& n = node().AddChild("Block");
  n.SetSize({1.6f, 1.6f});
  const SquareKind& k = KindOf(kind);
  n.SetDepth(k.underPiece ? -0.01f : -0.5f);
  n.SetSortingOrder(second ? k.secondDrawOrder : k.drawOrder);
  n.AddComponent<kelvra::Image>(LayerSprite(kind, second));
  if (k.holdsPiece)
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
  // Written after ShowCageText, so on a cage this number wins: 5 points with an active chain of 3
  // show 2, while cageHP stays 5.
  if (cageText_ && IsCage()) {
    // While a chain is drawn through the cage, show what it would leave.
    const int preview = canDamage ? std::max(cageHP - level_.chainLength(), 0) : cageHP;
    cageText_->SetText(std::to_string(preview));
  }
  // Only cages show anything here; other squares leave the pass (SetCage brings them back).
  if (!cageText_ && cageHP == 0 && cageHPPreview == 0) SetPassWanted(Pass::LateUpdate, false);
}

void Square::DestroyBlock() {
  const SquareKind& k = kind();
  if (!k.breakable) return;
  // Solid and growing neighbours (not diagonal) lose a layer too, unless this is one of them.
  if (!k.hitByNeighbour) {
    for (Square* n : GetAllNeghbors())
      if (n->kind().hitByNeighbour) n->DestroyBlock();
  }
  if (block.empty()) return;
  if (k.holdsPiece && cageHP > 0) return;   // a cage goes only with its last hit point
  BlockLayer top = block.back();
  if (k.blocksGoal)
    if (kelvra::Node* layer = top.node.Get()) level_.CheckCollectedTarget(*layer, nullptr, true);
  if (k.cagesGoal) level_.SetTargetCages(level_.TargetCages() - 1);
  if (k.score) level_.PopupScore(level_.settings().*k.score, Position(), 0);
  if (k.blocksGoal) level_.SetTargetBlocks(level_.TargetBlocks() - 1);
  if (k.holdsPiece) cageText_ = nullptr;
  block.pop_back();
  kelvra::Node* layerNode = top.node.Get();
  // The layer leaves the square: thrown off (or burst for a growing block), removed after 1.5 s.
  if (layerNode && level_.LevelRoot()) {
    const Vec2 worldPos = level_.GameField()->localPosition() + Position();
    layerNode->SetParent(*level_.LevelRoot());
    layerNode->SetLocalPosition(worldPos);
    Vec2 velocity{};
    const bool burst = k.burstsWhenRemoved;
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
  if (k.cracks) kelvra::SoundBase::Instance().PlaySound(kelvra::SoundBase::iceCrack);
  type = block.empty() ? SquareTypes::EMPTY : block.back().type;
}

// Moves the piece one step down, or past a run of holes: from row 2 with holes at 3 and 4 it lands
// in row 5. If the holes reach the edge, it stays. Only the links change here, not the node's
// position.
void Square::FallOut() {
  if (!item || IsCage()) return;
  if (item->destroying) return;
  Square* below = GetNeighborBottom();
  if (!below) return;
  if (below->IsNone()) {
    Square* s = below;
    while (s && s->IsNone()) s = s->GetNeighborBottom();
    if (!s) return;
    below = s;
  }
  if (!below->CanFallInto() || below->item) return;
  below->item = item;
  item->square = below;
  item = nullptr;
}

}  // namespace KelvraMatch
